#pragma once
// A small writer of binary USD (crate) files for the reader tests: values are
// appended one by one and return their 64-bit representation, specs name their
// fields, finish() lays out the compressed sections and the table of contents.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentile::test {

// Crate integer coding (differences, 2-bit codes) of values, 32 or 64 bits wide.
[[nodiscard]] std::string crate_encode_ints(const std::vector<std::int64_t> &values, bool wide);
// The LZ4 wrapper of the crate format (chunk count 0, one block).
[[nodiscard]] std::string crate_lz4_wrap(std::string_view raw);

class CrateWriter
{
public:
    using Rep = std::uint64_t;
    using Fields = std::vector<std::pair<std::string, Rep>>;

    explicit CrateWriter(int minor = 8);

    std::uint32_t token(std::string_view s);
    std::uint32_t string(std::string_view s);
    // A path slot; "" gives a slot no path entry writes (the default-prim target).
    std::uint32_t path(std::string_view p);

    // scalars
    Rep inlined(int type, std::uint32_t payload) const;
    Rep bool_value(bool b) const { return inlined(1, b ? 1 : 0); }
    Rep int_value(std::int32_t i) const { return inlined(3, static_cast<std::uint32_t>(i)); }
    Rep float_value(float f) const;
    Rep double_value(double d);      // inlined when exact as float
    Rep int64_value(std::int64_t v); // out of line
    Rep token_value(std::string_view s) { return inlined(11, token(s)); }
    Rep string_value(std::string_view s) { return inlined(10, string(s)); }
    Rep asset_value(std::string_view s) { return inlined(12, token(s)); }
    Rep specifier(int s) const { return inlined(42, static_cast<std::uint32_t>(s)); }
    Rep variability_uniform() const { return inlined(44, 1); }
    Rep value_block() const { return inlined(51, 0); }
    // vec/matrix/quat scalar of type 13..30, components as stored (quat: i j k real)
    Rep tuple_value(int type, const std::vector<double> &components);
    Rep dictionary(const std::vector<std::pair<std::string, Rep>> &entries);
    Rep token_vector(const std::vector<std::string> &tokens);
    Rep string_vector(const std::vector<std::string> &strings);
    Rep double_vector(const std::vector<double> &values);
    Rep variant_selection(const std::vector<std::pair<std::string, std::string>> &sel);
    Rep time_samples(const std::vector<double> &times, const std::vector<Rep> &values);

    // arrays (compress: the integer coding, or 'i' / 't' for float arrays)
    Rep int_array(const std::vector<std::int32_t> &v, bool compress);
    // type 5 int64, 6 uint64 (8-byte values), 4 uint (4-byte values)
    Rep int64_array(const std::vector<std::int64_t> &v, bool compress, int type = 5);
    Rep float_array(int type, const std::vector<float> &components, char coding = 0);
    Rep double_array(int type, const std::vector<double> &components);
    Rep half_array(int type, const std::vector<std::uint16_t> &components);
    Rep token_array(const std::vector<std::string> &tokens);
    Rep string_array(int type, const std::vector<std::string> &strings); // 10 string, 12 asset
    Rep bool_array(const std::vector<bool> &v);

    // list ops: each part (explicit, add, prepend, append, delete, order) may be empty
    struct ListOp
    {
        bool is_explicit = false;
        std::vector<std::string> explicit_items, added, prepended, appended, deleted, ordered;
    };
    Rep token_list_op(const ListOp &op) { return list_op(32, op); }
    Rep string_list_op(const ListOp &op) { return list_op(33, op); }
    Rep path_list_op(const ListOp &op) { return list_op(34, op); }
    struct Arc
    {
        std::string asset, prim;
        double offset = 0.0, scale = 1.0;
    };
    Rep reference_list_op(const std::vector<Arc> &prepended, const std::vector<Arc> &explicit_items = {});
    Rep payload_list_op(const std::vector<Arc> &prepended);

    void spec(std::string_view path, int type, Fields fields);
    // The whole file.
    [[nodiscard]] std::string finish();

    // Offset of the next value written (for tests that corrupt values).
    [[nodiscard]] std::uint64_t next_offset() const { return 88 + _values.size(); }

private:
    Rep at(int type, bool array, bool compressed, std::uint64_t offset) const;
    Rep list_op(int type, const ListOp &op);
    void put_u32(std::uint32_t v);
    void put_u64(std::uint64_t v);
    void put_f64(double d);
    void put_count(std::uint64_t n);
    void put_int_block(const std::vector<std::int64_t> &v, bool wide);
    void put_arc(const Arc &a, bool payload);

    int _minor;
    std::string _values;
    std::vector<std::string> _tokens;
    std::map<std::string, std::uint32_t, std::less<>> _token_index;
    std::vector<std::uint32_t> _strings;
    std::map<std::string, std::uint32_t, std::less<>> _string_index;
    std::vector<std::string> _paths; // slot -> path ("" unwritten)
    std::map<std::string, std::uint32_t, std::less<>> _path_index;
    struct Spec
    {
        std::uint32_t path;
        int type;
        Fields fields;
    };
    std::vector<Spec> _specs;
};

} // namespace zentile::test
