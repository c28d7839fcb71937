#pragma once
// Values of the USD layer: every USDA value form kept as data, with typed
// numeric arrays for the large attributes (points, indices, texture coordinates).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentile {

enum class UsdValueKind : std::uint8_t {
    Empty,   // no value
    Blocked, // None
    Bool,
    Int,
    Real,
    String,
    Token,       // a bare identifier (uniform token values are written as strings)
    Asset,       // @path@
    Path,        // </Prim.property>
    Reference,   // @asset@</Prim> with an optional layer offset (references, payloads, subLayers)
    Tuple,       // ( ... )
    List,        // [ ... ]
    Dictionary,  // { type key = value ... }
    TimeSamples, // { time: value, ... }
    FloatArray,  // half/float arrays, tuple_width components per element
    DoubleArray, // double arrays (matrices: 4x4 = 16 components)
    IntArray,    // int arrays
    Int64Array,  // int64, uint, uint64 arrays
};

struct UsdDictEntry;
struct UsdTimeSample;

struct UsdValue
{
    UsdValueKind kind = UsdValueKind::Empty;
    bool boolean = false;
    long long integer = 0;
    double real = 0.0;
    std::string text;                  // String, Token, Asset, Path; Reference: the asset
    std::string target;                // Reference: the prim path (may be empty)
    std::vector<UsdValue> items;       // Tuple, List
    std::vector<UsdDictEntry> entries; // Dictionary; Reference: its layer offset (offset, scale)
    std::vector<UsdTimeSample> samples;
    int tuple_width = 1; // typed arrays: components per element
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<std::int32_t> ints;
    std::vector<std::int64_t> int64s;

    [[nodiscard]] bool is_empty() const { return kind == UsdValueKind::Empty; }
    [[nodiscard]] bool is_blocked() const { return kind == UsdValueKind::Blocked; }
    // Number of elements of a typed array or list; 0 for anything else.
    [[nodiscard]] std::size_t array_size() const;
    // Bool, Int and Real read as a truth value; anything else gives fallback.
    [[nodiscard]] bool as_bool(bool fallback) const;
    // String, Token and Asset give their text; anything else empty.
    [[nodiscard]] const std::string &as_text() const;
    // A dictionary entry by key, or nullptr.
    [[nodiscard]] const UsdValue *find(std::string_view key) const;

    static UsdValue blocked();
    static UsdValue from_bool(bool b);
    static UsdValue from_int(long long i);
    static UsdValue from_real(double r);
    static UsdValue from_string(std::string s);
    static UsdValue from_token(std::string s);
    static UsdValue from_floats(std::vector<float> v, int width);
    static UsdValue from_ints(std::vector<std::int32_t> v);
};

struct UsdDictEntry
{
    std::string type_name; // "string", "dictionary", "int[]", ...; empty for layer offsets
    std::string key;
    UsdValue value;
};

struct UsdTimeSample
{
    double time = 0.0;
    UsdValue value;
};

// One metadata statement of a layer, prim or property: `[list_op] key = value`.
struct UsdMetadatum
{
    std::string list_op; // "", "prepend", "append", "add", "delete", "reorder"
    std::string key;     // a leading doc string is kept under "doc"
    UsdValue value;
};

using UsdMetadata = std::vector<UsdMetadatum>;

// The last statement for key without a list op, or nullptr.
[[nodiscard]] const UsdMetadatum *find_metadatum(const UsdMetadata &md, std::string_view key);
// Sets key (no list op) to value, replacing an earlier plain statement.
void set_metadatum(UsdMetadata &md, std::string_view key, UsdValue value);

} // namespace zentile
