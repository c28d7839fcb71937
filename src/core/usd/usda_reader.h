#pragma once
// The USDA text reader: the whole text grammar, read structurally into a stage.

#include <cstddef>
#include <string_view>

namespace zentile {

class UsdStage;

// Limits that keep hostile files from exhausting the stack or the memory.
struct UsdaReadOptions
{
    int max_depth = 128;                       // nested prims, variants and values
    std::size_t max_array_elements = 1u << 28; // elements of one typed array
    std::size_t max_generic_values = 1u << 20; // untyped values (lists, tuples, dictionaries) per file
    std::size_t max_file_bytes = std::size_t(1) << 31;
};

class UsdaReader
{
public:
    explicit UsdaReader(const UsdaReadOptions &options);

    // Reads text (starting with "#usda") into stage: layer metadata and root prims.
    // Throws UsdError "<source>:<line>:<column>: <what>" on malformed input; the
    // stage may then hold a part of the file and is to be dropped. Any thread.
    void read(std::string_view text, std::string_view source_name, UsdStage &stage);

private:
    UsdaReadOptions _options;
};

} // namespace zentile
