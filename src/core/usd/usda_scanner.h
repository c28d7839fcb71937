#pragma once
// Characters, words, strings, numbers and typed numeric arrays of USDA text, with
// positions for error messages and the reader's limits. The USDA reader's grammar
// is built on it.

#include "core/usd/usd_value.h"
#include "core/usd/usda_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentile {

// Identifier characters: letters, "_" and non-ASCII bytes, then also digits.
[[nodiscard]] inline bool usda_ident_start(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

[[nodiscard]] inline bool usda_ident_char(unsigned char c)
{
    return usda_ident_start(c) || (c >= '0' && c <= '9');
}

// Reading positions never pass the end of the text; every failure throws UsdError
// "<source>:<line>:<column>: <what>".
class UsdaScanner
{
public:
    UsdaScanner(std::string_view text, std::string_view source, const UsdaReadOptions &options)
        : _s(text), _source(source), _opt(options)
    {}

    // ---- errors ----------------------------------------------------------------
    [[noreturn]] void fail_at(std::size_t at, const std::string &what) const;
    [[noreturn]] void fail(const std::string &what) const { fail_at(_p, what); }

    std::string describe_here() const;

    struct DepthGuard
    {
        explicit DepthGuard(UsdaScanner &p) : _parser(p)
        {
            if (++_parser._depth > _parser._opt.max_depth)
                _parser.fail("nesting deeper than " + std::to_string(_parser._opt.max_depth) + " levels");
        }
        ~DepthGuard() { --_parser._depth; }
        DepthGuard(const DepthGuard &) = delete;
        DepthGuard &operator=(const DepthGuard &) = delete;
        UsdaScanner &_parser;
    };

    void count_generic();

    // ---- characters --------------------------------------------------------------
    [[nodiscard]] bool at_end() const { return _p >= _s.size(); }
    [[nodiscard]] int peek() const { return _p < _s.size() ? static_cast<unsigned char>(_s[_p]) : -1; }
    [[nodiscard]] int peek_at(std::size_t k) const
    {
        return _p + k < _s.size() ? static_cast<unsigned char>(_s[_p + k]) : -1;
    }

    [[nodiscard]] bool ident_start_at(std::size_t k) const
    {
        const int c = peek_at(k);
        return c >= 0 && usda_ident_start(static_cast<unsigned char>(c));
    }
    [[nodiscard]] bool ident_char_at(std::size_t k) const
    {
        const int c = peek_at(k);
        return c >= 0 && usda_ident_char(static_cast<unsigned char>(c));
    }

    // Blanks, line breaks and comments (# and // to the end of the line, /* */).
    void skip_ws()
    {
        // the common cases inline: at a token, or one blank before it
        if (_p < _s.size() && _s[_p] == ' ')
            ++_p;
        if (_p < _s.size() && static_cast<unsigned char>(_s[_p]) > ' ' && _s[_p] != '#' && _s[_p] != '/')
            return;
        skip_ws_slow();
    }

    void skip_ws_slow();

    void expect(char c);

    bool accept(char c);

    // An identifier (letters, digits, "_", non-ASCII bytes) or an empty view.
    std::string_view read_word();

    std::string_view peek_word();

    // A namespaced identifier: words joined by ":" ("primvars:st:indices").
    std::string_view read_namespaced(const char *what);

    // ---- strings, assets, paths ------------------------------------------------------
    std::string parse_string();

    std::string parse_asset();

    std::string parse_path();

    // ---- numbers -------------------------------------------------------------------------
    // A real at the current position (a leading "+" accepted; inf, -inf, nan).
    double parse_real();

    long long parse_integer();

    // The end of the number text at the current position, for telling ints from reals.
    bool number_is_integral() const;

    bool at_number() const;

    UsdValue parse_number_value();

    // ---- typed arrays ------------------------------------------------------------------
    // When type_name is a numeric array type ("point3f[]", "int[]", "matrix4d[]", ...)
    // and the text is at '[': reads the array into out, typed, and returns true.
    // Otherwise reads nothing and returns false.
    bool read_numeric_array(std::string_view type_name, UsdValue &out);

protected:
    std::string_view _s;
    std::size_t _p = 0;
    std::string_view _source;
    const UsdaReadOptions &_opt;
    int _depth = 0;
    std::size_t _generic_values = 0;

private:
    enum class Elem : std::uint8_t { None, Float, Double, Int, Int64 };

    // How a typed array is stored: element kind, components per element, and for
    // matrices the row length (the element is a tuple of rows).
    struct ArrayShape
    {
        Elem elem = Elem::None;
        int width = 1;
        int rows = 0; // matrices: rows of `width / rows` components
    };

    static ArrayShape array_shape(std::string_view t);
    template <typename T>
    void read_component(std::vector<T> &out, Elem elem);

    // The common array form, read in one tight loop: plain numbers or flat tuples
    // separated by blanks and commas. At anything else it stops at the start of the
    // element it was reading and returns false; the careful loop then goes on from
    // there and reports errors. True when it has read the closing ']'.
    template <typename T>
    bool fast_array(std::vector<T> &out, const ArrayShape &shape);

    // `[` elements `]` where an element is a number (width 1), a tuple of `width`
    // numbers, or for matrices a tuple of rows.
    template <typename T>
    void parse_typed_array(std::vector<T> &out, const ArrayShape &shape);
};

} // namespace zentile
