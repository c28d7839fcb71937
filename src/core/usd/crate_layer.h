#pragma once
// The tables of a binary USD (crate) file: tokens, strings, fields, field sets,
// paths and specs, and the decoding of the 64-bit value representations into
// stage values. Every offset, count and size is checked against the file first.

#include "core/usd/usd_value.h"
#include "core/usd/usda_reader.h"
#include "core/util/huge_pages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zentile {

// IEEE binary16 to float.
[[nodiscard]] float crate_half_to_float(std::uint16_t h);

// Element layout of the matrix, quaternion and vector types (13..30); components 0
// for any other type.
struct CrateShape
{
    int components = 0; // per element
    int bytes = 0;      // per component: 8 double, 4 float or int, 2 half
    bool integer = false;
    bool quat = false; // stored i j k real
    int rows = 0;      // matrices
};
[[nodiscard]] CrateShape crate_shape(int type);

// True when bytes start with the crate magic "PXR-USDC".
[[nodiscard]] bool is_crate_data(std::string_view bytes);

// Type numbers of the crate value representations that the stage builder looks at.
enum class CrateType : std::uint8_t {
    Bool = 1,
    Int = 3,
    Token = 11,
    Dictionary = 31,
    TokenListOp = 32,
    StringListOp = 33,
    PathListOp = 34,
    ReferenceListOp = 35,
    PathVector = 40,
    TokenVector = 41,
    Specifier = 42,
    Variability = 44,
    VariantSelectionMap = 45,
    TimeSamples = 46,
    Payload = 47,
    LayerOffsetVector = 49,
    StringVector = 50,
    ValueBlock = 51,
    PayloadListOp = 55,
};

struct CrateListOp
{
    bool is_explicit = false;
    std::vector<UsdValue> explicit_items, added, prepended, appended, deleted, ordered;
};

struct CrateField
{
    std::string name;
    std::uint64_t rep = 0;
};

struct CrateSpec
{
    std::string path;
    int type = 0; // 1 attribute, 6 prim, 7 pseudo-root, 8 relationship, 10 variant, 11 variant set
    std::vector<CrateField> fields;
};

// A bounds-checked reader over [pos, end) of the file; failures go through fail.
class CrateLayer;
struct CrateCursor
{
    const CrateLayer *layer;
    std::size_t pos, end;

    void need(std::uint64_t n) const;
    std::uint8_t u8();
    std::uint32_t u32();
    std::uint64_t u64();
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    double f64();
    std::string_view bytes(std::uint64_t n);
    [[nodiscard]] std::size_t left() const { return end - pos; }
};

class CrateLayer
{
public:
    // Reads the structure of the crate file in data (which must outlive the layer).
    // Throws UsdError "<source>: binary USD (crate, .usdc) file ...: <what>".
    CrateLayer(std::string_view data, std::string_view source, const UsdaReadOptions &options);

    [[nodiscard]] int version_minor() const { return _minor; }
    // The spec at path, or nullptr.
    [[nodiscard]] const CrateSpec *spec(const std::string &path) const;
    [[nodiscard]] const std::vector<CrateSpec> &specs() const { return _specs; }

    [[nodiscard]] static int rep_type(std::uint64_t rep) { return int((rep >> 48) & 0xff); }
    [[nodiscard]] static bool rep_is_array(std::uint64_t rep) { return (rep >> 63) & 1; }
    // The value of rep as the text reader would have built it; Empty for list ops,
    // unknown types and the types that have no value form.
    [[nodiscard]] UsdValue value(std::uint64_t rep) const;
    // A list op (types 32-39, 54, 55; a single payload reads as an explicit list).
    [[nodiscard]] CrateListOp list_op(std::uint64_t rep) const;
    // The text type name of a value ("float3[]", "dictionary"), for dictionary entries.
    [[nodiscard]] static std::string type_name_of(std::uint64_t rep);

    [[noreturn]] void fail(const std::string &what) const;
    [[nodiscard]] CrateCursor cursor_at(std::uint64_t offset) const;
    [[nodiscard]] std::string_view data() const { return _data; }

private:
    void read_toc(std::uint64_t toc_offset);
    void read_tokens();
    void read_strings();
    void read_fields();
    void read_fieldsets();
    void read_paths();
    void read_specs();
    [[nodiscard]] CrateCursor section(const char *name) const;
    // Decompresses an LZ4 wrapper into the layer's scratch buffer, valid until the next
    // call; exact: the output must fill capacity.
    std::string_view decompress(std::string_view wrapped, std::size_t capacity, bool exact) const;
    // A compressed integer block (u64 size + LZ4 wrapper) of n integers at the cursor.
    std::vector<std::int64_t> read_int_block(CrateCursor &c, std::uint64_t n, bool wide) const;
    // The same into out (int32_t, int64_t, float or double), which is given n
    // elements once the block was checked and decompressed.
    template <typename T>
    void read_int_block_into(CrateCursor &c, std::uint64_t n, bool wide, std::vector<T> &out) const;
    // The block's encoded form checked against n; the encoded form itself then
    // starts at the returned offset.
    std::size_t check_encoded_ints(std::string_view enc, std::uint64_t n, bool wide) const;
    template <typename T>
    void decode_ints(std::string_view enc, std::uint64_t n, bool wide, T *out) const;
    void check_count(std::uint64_t n, std::uint64_t cap, const char *what) const;

    // value decoding (crate_values.cpp, crate_arrays.cpp)
    UsdValue value_at_depth(std::uint64_t rep, int depth) const;
    UsdValue array_value(std::uint64_t rep) const;
    std::uint64_t nested_rep(CrateCursor &c) const;
    UsdValue dictionary(CrateCursor &c, int depth) const;
    UsdValue reference_record(CrateCursor &c, bool payload, int depth) const;
    UsdValue time_samples(std::uint64_t offset, int depth) const;
    UsdValue list_item(int type, CrateCursor &c) const;
    template <typename T>
    void float_elements(int type, CrateCursor &c, std::uint64_t n, bool packed, std::vector<T> &out) const;
    // Counts decoded values against what a file of this size may hold.
    void spend(std::uint64_t values) const;

    const std::string &token(std::uint64_t i) const;
    const std::string &string_at(std::uint64_t i) const;
    const std::string &path(std::uint64_t i) const;

    std::string_view _data;
    std::string _source;
    UsdaReadOptions _options;
    int _minor = 0;
    struct Section
    {
        std::string name;
        std::size_t start = 0, size = 0;
    };
    std::vector<Section> _sections;
    std::vector<std::string> _tokens;
    std::vector<std::uint32_t> _strings; // token indices
    std::vector<std::uint32_t> _field_tokens;
    std::vector<std::uint64_t> _field_reps;
    std::vector<std::uint32_t> _fieldsets;
    std::vector<std::string> _paths;
    std::vector<CrateSpec> _specs;
    std::unordered_map<std::string, std::size_t> _spec_index;
    mutable std::uint64_t _budget = 0;
    mutable std::unique_ptr<ScratchBytes> _scratch; // decompressed blocks, one at a time
};

} // namespace zentile
