#include "core/usd/usda_reader.h"

#include "core/usd/usd_error.h"
#include "core/usd/usd_stage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace zentile {

namespace {

enum class Elem : std::uint8_t { None, Float, Double, Int, Int64 };

// How a typed array is stored: element kind, components per element, and for
// matrices the row length (the element is a tuple of rows).
struct ArrayShape
{
    Elem elem = Elem::None;
    int width = 1;
    int rows = 0; // matrices: rows of `width / rows` components
};

ArrayShape array_shape(std::string_view t)
{
    struct Row
    {
        std::string_view name;
        Elem elem;
        int width;
        int rows;
    };
    static constexpr Row table[] = {
        {"half", Elem::Float, 1, 0},        {"float", Elem::Float, 1, 0},
        {"half2", Elem::Float, 2, 0},       {"float2", Elem::Float, 2, 0},
        {"half3", Elem::Float, 3, 0},       {"float3", Elem::Float, 3, 0},
        {"half4", Elem::Float, 4, 0},       {"float4", Elem::Float, 4, 0},
        {"point3f", Elem::Float, 3, 0},     {"point3h", Elem::Float, 3, 0},
        {"normal3f", Elem::Float, 3, 0},    {"normal3h", Elem::Float, 3, 0},
        {"vector3f", Elem::Float, 3, 0},    {"vector3h", Elem::Float, 3, 0},
        {"color3f", Elem::Float, 3, 0},     {"color3h", Elem::Float, 3, 0},
        {"color4f", Elem::Float, 4, 0},     {"color4h", Elem::Float, 4, 0},
        {"texCoord2f", Elem::Float, 2, 0},  {"texCoord2h", Elem::Float, 2, 0},
        {"texCoord3f", Elem::Float, 3, 0},  {"texCoord3h", Elem::Float, 3, 0},
        {"quatf", Elem::Float, 4, 0},       {"quath", Elem::Float, 4, 0},
        {"double", Elem::Double, 1, 0},     {"timecode", Elem::Double, 1, 0},
        {"double2", Elem::Double, 2, 0},    {"double3", Elem::Double, 3, 0},
        {"double4", Elem::Double, 4, 0},    {"point3d", Elem::Double, 3, 0},
        {"normal3d", Elem::Double, 3, 0},   {"vector3d", Elem::Double, 3, 0},
        {"color3d", Elem::Double, 3, 0},    {"color4d", Elem::Double, 4, 0},
        {"texCoord2d", Elem::Double, 2, 0}, {"texCoord3d", Elem::Double, 3, 0},
        {"quatd", Elem::Double, 4, 0},      {"matrix2d", Elem::Double, 4, 2},
        {"matrix3d", Elem::Double, 9, 3},   {"matrix4d", Elem::Double, 16, 4},
        {"frame4d", Elem::Double, 16, 4},   {"int", Elem::Int, 1, 0},
        {"int2", Elem::Int, 2, 0},          {"int3", Elem::Int, 3, 0},
        {"int4", Elem::Int, 4, 0},          {"uchar", Elem::Int, 1, 0},
        {"int64", Elem::Int64, 1, 0},       {"uint", Elem::Int64, 1, 0},
        {"uint64", Elem::Int64, 1, 0},
    };
    if (t.size() < 3 || t.substr(t.size() - 2) != "[]")
        return {};
    t.remove_suffix(2);
    for (const Row &r : table)
        if (r.name == t)
            return {r.elem, r.width, r.rows};
    return {};
}

bool ident_start(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool ident_char(unsigned char c)
{
    return ident_start(c) || (c >= '0' && c <= '9');
}

bool is_list_op(std::string_view w)
{
    return w == "add" || w == "delete" || w == "append" || w == "prepend" || w == "reorder";
}

class Parser
{
public:
    Parser(std::string_view text, std::string_view source, const UsdaReadOptions &options)
        : _s(text), _source(source), _opt(options)
    {
    }

    void read_layer(UsdStage &stage)
    {
        if (_s.substr(0, 5) != "#usda")
            fail("not a USDA text file (no #usda header)");
        _p = 5;
        if (_p < _s.size() && _s[_p] != ' ' && _s[_p] != '\t')
            fail("malformed #usda header");
        while (_p < _s.size() && _s[_p] != '\n' && _s[_p] != '\r')
            ++_p; // the version and anything after it on the header line
        skip_ws();
        if (peek() == '(')
            parse_metadata_block(stage.layer_metadata());
        for (;;) {
            skip_ws();
            if (at_end())
                return;
            const std::size_t at = _p;
            const std::string_view w = read_word();
            if (w == "def" || w == "over" || w == "class") {
                parse_prim(stage.pseudo_root(), w);
            } else if (w == "reorder") {
                skip_ws();
                if (read_word() != "rootPrims")
                    fail_at(at, "expected rootPrims after reorder");
                expect('=');
                stage.root_prim_order = parse_value(false);
            } else {
                fail_at(at, "expected a prim statement (def, over or class)");
            }
        }
    }

private:
    // ---- errors ----------------------------------------------------------------
    [[noreturn]] void fail_at(std::size_t at, const std::string &what) const
    {
        if (at > _s.size())
            at = _s.size();
        std::size_t line = 1, col = 1;
        for (std::size_t i = 0; i < at; ++i) {
            if (_s[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        throw UsdError(std::string(_source) + ":" + std::to_string(line) + ":" +
                       std::to_string(col) + ": " + what);
    }
    [[noreturn]] void fail(const std::string &what) const { fail_at(_p, what); }

    std::string describe_here() const
    {
        if (at_end())
            return "end of file";
        const unsigned char c = static_cast<unsigned char>(_s[_p]);
        if (c >= 0x20 && c < 0x7f)
            return std::string("'") + static_cast<char>(c) + "'";
        return "byte " + std::to_string(c);
    }

    struct DepthGuard
    {
        explicit DepthGuard(Parser &p) : _parser(p)
        {
            if (++_parser._depth > _parser._opt.max_depth)
                _parser.fail("nesting deeper than " + std::to_string(_parser._opt.max_depth) +
                             " levels");
        }
        ~DepthGuard() { --_parser._depth; }
        DepthGuard(const DepthGuard &) = delete;
        DepthGuard &operator=(const DepthGuard &) = delete;
        Parser &_parser;
    };

    void count_generic()
    {
        if (++_generic_values > _opt.max_generic_values)
            fail("more than " + std::to_string(_opt.max_generic_values) + " untyped values");
    }

    // ---- characters --------------------------------------------------------------
    [[nodiscard]] bool at_end() const { return _p >= _s.size(); }
    [[nodiscard]] int peek() const
    {
        return _p < _s.size() ? static_cast<unsigned char>(_s[_p]) : -1;
    }
    [[nodiscard]] int peek_at(std::size_t k) const
    {
        return _p + k < _s.size() ? static_cast<unsigned char>(_s[_p + k]) : -1;
    }

    [[nodiscard]] bool ident_start_at(std::size_t k) const
    {
        const int c = peek_at(k);
        return c >= 0 && ident_start(static_cast<unsigned char>(c));
    }
    [[nodiscard]] bool ident_char_at(std::size_t k) const
    {
        const int c = peek_at(k);
        return c >= 0 && ident_char(static_cast<unsigned char>(c));
    }

    // Blanks, line breaks and comments (# and // to the end of the line, /* */).
    void skip_ws()
    {
        // the common cases inline: at a token, or one blank before it
        if (_p < _s.size() && _s[_p] == ' ')
            ++_p;
        if (_p < _s.size() && static_cast<unsigned char>(_s[_p]) > ' ' && _s[_p] != '#' &&
            _s[_p] != '/')
            return;
        skip_ws_slow();
    }

    void skip_ws_slow()
    {
        while (_p < _s.size()) {
            const char c = _s[_p];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++_p;
            } else if (c == '#' || (c == '/' && peek_at(1) == '/')) {
                while (_p < _s.size() && _s[_p] != '\n' && _s[_p] != '\r')
                    ++_p;
            } else if (c == '/' && peek_at(1) == '*') {
                const std::size_t end = _s.find("*/", _p + 2);
                if (end == std::string_view::npos)
                    fail("unterminated /* comment");
                _p = end + 2;
            } else {
                return;
            }
        }
    }

    void expect(char c)
    {
        skip_ws();
        if (peek() != static_cast<unsigned char>(c))
            fail(std::string("expected '") + c + "' but found " + describe_here());
        ++_p;
    }

    bool accept(char c)
    {
        skip_ws();
        if (peek() == static_cast<unsigned char>(c)) {
            ++_p;
            return true;
        }
        return false;
    }

    // An identifier (letters, digits, "_", non-ASCII bytes) or an empty view.
    std::string_view read_word()
    {
        const std::size_t b = _p;
        if (_p < _s.size() && ident_start(static_cast<unsigned char>(_s[_p]))) {
            ++_p;
            while (_p < _s.size() && ident_char(static_cast<unsigned char>(_s[_p])))
                ++_p;
        }
        return _s.substr(b, _p - b);
    }

    std::string_view peek_word()
    {
        const std::size_t save = _p;
        const std::string_view w = read_word();
        _p = save;
        return w;
    }

    // A namespaced identifier: words joined by ":" ("primvars:st:indices").
    std::string_view read_namespaced(const char *what)
    {
        skip_ws();
        const std::size_t b = _p;
        if (read_word().empty())
            fail(std::string("expected ") + what + " but found " + describe_here());
        while (peek() == ':' && ident_start_at(1)) {
            ++_p;
            read_word();
        }
        return _s.substr(b, _p - b);
    }

    // ---- strings, assets, paths ------------------------------------------------------
    std::string parse_string()
    {
        const int q = peek();
        const bool triple = peek_at(1) == q && peek_at(2) == q;
        const std::size_t start = _p;
        _p += triple ? 3 : 1;
        std::string out;
        for (;;) {
            if (at_end())
                fail_at(start, "unterminated string");
            const char c = _s[_p];
            if (static_cast<unsigned char>(c) == q) {
                if (!triple) {
                    ++_p;
                    return out;
                }
                if (peek_at(1) == q && peek_at(2) == q) {
                    _p += 3;
                    return out;
                }
                out += c;
                ++_p;
                continue;
            }
            if (!triple && (c == '\n' || c == '\r'))
                fail_at(start, "line break inside a string");
            if (c != '\\') {
                out += c;
                ++_p;
                continue;
            }
            ++_p;
            if (at_end())
                fail_at(start, "unterminated string");
            const char e = _s[_p++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'x': {
                int v = 0, n = 0;
                while (n < 2 && std::isxdigit(peek())) {
                    const int d = peek();
                    v = v * 16 + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
                    ++_p;
                    ++n;
                }
                if (n == 0)
                    fail("malformed \\x escape");
                out += static_cast<char>(v);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0', n = 1;
                    while (n < 3 && peek() >= '0' && peek() <= '7') {
                        v = v * 8 + (peek() - '0');
                        ++_p;
                        ++n;
                    }
                    out += static_cast<char>(v & 0xff);
                } else {
                    out += e; // \\ \" \' and any other character stand for themselves
                }
            }
        }
    }

    std::string parse_asset()
    {
        const std::size_t start = _p;
        if (_s.substr(_p, 3) == "@@@") {
            _p += 3;
            std::string out;
            for (;;) {
                if (at_end() || _s[_p] == '\n')
                    fail_at(start, "unterminated asset path");
                if (_s.substr(_p, 4) == "\\@@@") {
                    out += "@@@";
                    _p += 4;
                } else if (_s.substr(_p, 3) == "@@@") {
                    _p += 3;
                    return out;
                } else {
                    out += _s[_p++];
                }
            }
        }
        ++_p;
        const std::size_t end = _s.find_first_of("@\n", _p);
        if (end == std::string_view::npos || _s[end] != '@')
            fail_at(start, "unterminated asset path");
        std::string out(_s.substr(_p, end - _p));
        _p = end + 1;
        return out;
    }

    std::string parse_path()
    {
        const std::size_t start = _p++;
        const std::size_t end = _s.find_first_of(">\n", _p);
        if (end == std::string_view::npos || _s[end] != '>')
            fail_at(start, "unterminated path");
        std::string out(_s.substr(_p, end - _p));
        _p = end + 1;
        return out;
    }

    // ---- numbers -------------------------------------------------------------------------
    // A real at the current position (a leading "+" accepted; inf, -inf, nan).
    double parse_real()
    {
        const char *b = _s.data() + _p;
        const char *e = _s.data() + _s.size();
        if (b < e && *b == '+')
            ++b;
        double v = 0.0;
        const auto r = std::from_chars(b, e, v, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // from_chars leaves v alone: overflow gives infinity, underflow zero
            v = 0.0;
            for (const char *q = b; q < r.ptr; ++q) {
                if (*q == 'e' || *q == 'E') {
                    v = q[1] == '-' ? 0.0 : std::numeric_limits<double>::infinity();
                    break;
                }
            }
            if (*b == '-')
                v = -v;
        } else if (r.ec != std::errc()) {
            fail("expected a number but found " + describe_here());
        }
        _p = static_cast<std::size_t>(r.ptr - _s.data());
        if (ident_char_at(0) || peek() == '.')
            fail("malformed number");
        return v;
    }

    long long parse_integer()
    {
        const char *b = _s.data() + _p;
        const char *e = _s.data() + _s.size();
        if (b < e && *b == '+')
            ++b;
        long long v = 0;
        const auto r = std::from_chars(b, e, v);
        if (r.ec == std::errc::result_out_of_range)
            fail("integer out of range");
        if (r.ec != std::errc())
            fail("expected an integer but found " + describe_here());
        _p = static_cast<std::size_t>(r.ptr - _s.data());
        if (ident_char_at(0) || peek() == '.')
            fail("expected an integer");
        return v;
    }

    // The end of the number text at the current position, for telling ints from reals.
    bool number_is_integral() const
    {
        std::size_t q = _p;
        if (q < _s.size() && (_s[q] == '-' || _s[q] == '+'))
            ++q;
        bool digits = false;
        while (q < _s.size() && _s[q] >= '0' && _s[q] <= '9') {
            ++q;
            digits = true;
        }
        if (!digits)
            return false;
        return q >= _s.size() || (_s[q] != '.' && _s[q] != 'e' && _s[q] != 'E');
    }

    bool at_number() const
    {
        const int c = peek();
        if ((c >= '0' && c <= '9') || c == '.')
            return true;
        if (c == '-' || c == '+') {
            const int d = peek_at(1);
            return (d >= '0' && d <= '9') || d == '.' || d == 'i' || d == 'n' || d == 'I' ||
                   d == 'N';
        }
        return false;
    }

    UsdValue parse_number_value()
    {
        if (number_is_integral()) {
            const std::size_t save = _p;
            const char *b = _s.data() + _p + (peek() == '+' ? 1 : 0);
            long long v = 0;
            const auto r = std::from_chars(b, _s.data() + _s.size(), v);
            if (r.ec == std::errc()) {
                _p = static_cast<std::size_t>(r.ptr - _s.data());
                if (ident_char_at(0))
                    fail("malformed number");
                return UsdValue::from_int(v);
            }
            _p = save; // too large for an integer: a real
        }
        return UsdValue::from_real(parse_real());
    }

    // ---- typed arrays ------------------------------------------------------------------
    template <typename T>
    void read_component(std::vector<T> &out, Elem elem)
    {
        skip_ws();
        if (elem == Elem::Float) {
            out.push_back(static_cast<T>(static_cast<float>(parse_real())));
        } else if (elem == Elem::Double) {
            out.push_back(static_cast<T>(parse_real()));
        } else {
            const long long v = parse_integer();
            if constexpr (sizeof(T) == 4) {
                if (v < std::numeric_limits<std::int32_t>::min() ||
                    v > std::numeric_limits<std::int32_t>::max())
                    fail("integer out of range for int");
            }
            out.push_back(static_cast<T>(v));
        }
    }

    // The common array form, read in one tight loop: plain numbers or flat tuples
    // separated by blanks and commas. At anything else it stops at the start of the
    // element it was reading and returns false; the careful loop then goes on from
    // there and reports errors. True when it has read the closing ']'.
    template <typename T>
    bool fast_array(std::vector<T> &out, const ArrayShape &shape)
    {
        const char *const data = _s.data();
        const char *const end = data + _s.size();
        const char *p = data + _p;
        const int width = shape.width;
        std::size_t elements = out.size() / static_cast<std::size_t>(width);
        const auto blanks = [&] {
            while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r'))
                ++p;
        };
        // one number; false at anything the careful path has to judge
        const auto number = [&]() -> bool {
            if (p < end && *p == '+')
                ++p;
            if constexpr (std::is_floating_point_v<T>) {
                double d = 0.0;
                const auto r = std::from_chars(p, end, d, std::chars_format::general);
                if (r.ec != std::errc())
                    return false;
                p = r.ptr;
                if constexpr (std::is_same_v<T, float>)
                    out.push_back(static_cast<float>(d));
                else
                    out.push_back(d);
            } else {
                T v = 0;
                const auto r = std::from_chars(p, end, v);
                if (r.ec != std::errc())
                    return false;
                p = r.ptr;
                out.push_back(v);
            }
            return p >= end || !(ident_char(static_cast<unsigned char>(*p)) || *p == '.');
        };
        for (;;) {
            const char *const element = p;
            const std::size_t size_before = out.size();
            const auto give_up = [&] {
                out.resize(size_before);
                _p = static_cast<std::size_t>(element - data);
                return false;
            };
            if (elements >= _opt.max_array_elements)
                return give_up();
            blanks();
            if (width == 1) {
                if (!number())
                    return give_up();
            } else {
                if (p >= end || *p != '(')
                    return give_up();
                ++p;
                for (int k = 0; k < width; ++k) {
                    blanks();
                    if (!number())
                        return give_up();
                    blanks();
                    if (k + 1 < width) {
                        if (p >= end || *p != ',')
                            return give_up();
                        ++p;
                    }
                }
                if (p >= end || *p != ')')
                    return give_up();
                ++p;
            }
            ++elements;
            blanks();
            if (p < end && *p == ',') {
                ++p;
                blanks();
                if (p < end && *p == ']') {
                    _p = static_cast<std::size_t>(p + 1 - data);
                    return true;
                }
                continue;
            }
            if (p < end && *p == ']') {
                _p = static_cast<std::size_t>(p + 1 - data);
                return true;
            }
            return give_up(); // the careful loop reports what follows the element
        }
    }

    // `[` elements `]` where an element is a number (width 1), a tuple of `width`
    // numbers, or for matrices a tuple of rows.
    template <typename T>
    void parse_typed_array(std::vector<T> &out, const ArrayShape &shape)
    {
        expect('[');
        // A numeric array holds no ']' before its end: reserve from the commas up
        // to there (what the text can hold), capped, never from a declared count.
        const std::size_t close = _s.find(']', _p);
        if (close != std::string_view::npos) {
            const auto commas = static_cast<std::size_t>(
                std::count(_s.begin() + static_cast<std::ptrdiff_t>(_p),
                           _s.begin() + static_cast<std::ptrdiff_t>(close), ','));
            const std::size_t per = static_cast<std::size_t>(shape.width);
            const std::size_t elems = std::min(commas / per + 1, _opt.max_array_elements);
            out.reserve(elems * per);
        }
        const auto w = static_cast<std::size_t>(shape.width);
        if (accept(']'))
            return;
        if (shape.rows == 0 && fast_array(out, shape))
            return;
        for (;;) {
            if (out.size() / w >= _opt.max_array_elements)
                fail("array longer than " + std::to_string(_opt.max_array_elements) +
                     " elements");
            skip_ws();
            if (shape.width == 1) {
                read_component(out, shape.elem);
            } else if (shape.rows == 0) {
                expect('(');
                for (int k = 0; k < shape.width; ++k) {
                    read_component(out, shape.elem);
                    if (k + 1 < shape.width)
                        expect(',');
                }
                accept(',');
                expect(')');
            } else {
                const int cols = shape.width / shape.rows;
                expect('(');
                for (int r = 0; r < shape.rows; ++r) {
                    expect('(');
                    for (int k = 0; k < cols; ++k) {
                        read_component(out, shape.elem);
                        if (k + 1 < cols)
                            expect(',');
                    }
                    expect(')');
                    if (r + 1 < shape.rows)
                        expect(',');
                }
                expect(')');
            }
            if (accept(',')) {
                if (accept(']'))
                    return;
                continue;
            }
            if (accept(']'))
                return;
            fail("expected ',' or ']' in array but found " + describe_here());
        }
    }

    // A value of the attribute type `type_name` (typed arrays kept typed).
    UsdValue parse_typed_value(std::string_view type_name)
    {
        skip_ws();
        const ArrayShape shape = array_shape(type_name);
        if (shape.elem == Elem::None || peek() != '[')
            return parse_value(false);
        UsdValue v;
        v.tuple_width = shape.width;
        switch (shape.elem) {
        case Elem::Float:
            v.kind = UsdValueKind::FloatArray;
            parse_typed_array(v.floats, shape);
            break;
        case Elem::Double:
            v.kind = UsdValueKind::DoubleArray;
            parse_typed_array(v.doubles, shape);
            break;
        case Elem::Int:
            v.kind = UsdValueKind::IntArray;
            parse_typed_array(v.ints, shape);
            break;
        case Elem::Int64:
            v.kind = UsdValueKind::Int64Array;
            parse_typed_array(v.int64s, shape);
            break;
        case Elem::None: break;
        }
        return v;
    }

    // ---- generic values ------------------------------------------------------------------
    // with_offsets: an asset or path may be followed by a layer offset `( offset = 1; scale = 2 )`
    // (metadata: references, payloads, subLayers).
    UsdValue parse_value(bool with_offsets)
    {
        DepthGuard depth(*this);
        count_generic();
        skip_ws();
        const int c = peek();
        UsdValue v;
        if (c == '[') {
            ++_p;
            v.kind = UsdValueKind::List;
            if (accept(']'))
                return v;
            for (;;) {
                v.items.push_back(parse_value(with_offsets));
                if (accept(',')) {
                    if (accept(']'))
                        return v;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '(') {
            ++_p;
            v.kind = UsdValueKind::Tuple;
            if (accept(')'))
                return v;
            for (;;) {
                v.items.push_back(parse_value(with_offsets));
                if (accept(',')) {
                    if (accept(')'))
                        return v;
                    continue;
                }
                expect(')');
                return v;
            }
        }
        if (c == '{') {
            ++_p;
            skip_ws();
            if (at_number())
                return parse_time_samples_rest({});
            v.kind = UsdValueKind::Dictionary;
            parse_dictionary_rest(v);
            return v;
        }
        if (c == '"' || c == '\'')
            return UsdValue::from_string(parse_string());
        if (c == '@' || c == '<') {
            if (c == '@') {
                v.kind = UsdValueKind::Asset;
                v.text = parse_asset();
                if (peek() == '<') {
                    v.kind = UsdValueKind::Reference;
                    v.target = parse_path();
                }
            } else {
                v.kind = UsdValueKind::Path;
                v.text = parse_path();
            }
            if (with_offsets) {
                skip_ws();
                if (peek() == '(') {
                    if (v.kind == UsdValueKind::Path) {
                        v.kind = UsdValueKind::Reference;
                        v.target = std::move(v.text);
                        v.text.clear();
                    } else if (v.kind == UsdValueKind::Asset) {
                        v.kind = UsdValueKind::Reference;
                    }
                    parse_layer_offset(v);
                }
            }
            return v;
        }
        if (at_number())
            return parse_number_value();
        const std::size_t at = _p;
        const std::string_view w = read_word();
        if (w.empty())
            fail("expected a value but found " + describe_here());
        if (w == "None")
            return UsdValue::blocked();
        if (w == "true")
            return UsdValue::from_bool(true);
        if (w == "false")
            return UsdValue::from_bool(false);
        if (w == "inf" || w == "nan") {
            _p = at;
            return UsdValue::from_real(parse_real());
        }
        // a bare token (permission = public, kind-like identifiers), namespaces kept
        _p = at;
        return UsdValue::from_token(std::string(read_namespaced("a value")));
    }

    // `( offset = 1; scale = 2 )` after a reference, payload or sublayer.
    void parse_layer_offset(UsdValue &v)
    {
        expect('(');
        for (;;) {
            skip_ws();
            if (accept(')'))
                return;
            const std::string_view key = read_namespaced("a layer offset key");
            expect('=');
            v.entries.push_back({std::string(), std::string(key), parse_value(false)});
            skip_ws();
            if (!accept(';'))
                accept(',');
        }
    }

    // After `{`: entries `type key = value` up to `}`; a key may be quoted.
    void parse_dictionary_rest(UsdValue &dict)
    {
        for (;;) {
            skip_ws();
            if (accept('}'))
                return;
            if (at_end())
                fail("unterminated dictionary");
            UsdDictEntry e;
            if (peek() == '<') { // relocates: </from>: </to>
                e.type_name = "path";
                e.key = parse_path();
                expect(':');
                skip_ws();
                if (peek() != '<')
                    fail("expected a path but found " + describe_here());
                e.value.kind = UsdValueKind::Path;
                e.value.text = parse_path();
                dict.entries.push_back(std::move(e));
                skip_ws();
                if (!accept(';'))
                    accept(',');
                continue;
            }
            if (peek() != '"' && peek() != '\'') {
                e.type_name = std::string(read_namespaced("a dictionary entry type"));
                if (peek() == '[' && peek_at(1) == ']') {
                    _p += 2;
                    e.type_name += "[]";
                }
            }
            skip_ws();
            if (peek() == '"' || peek() == '\'')
                e.key = parse_string();
            else if (peek() == '=' && !e.type_name.empty())
                e.key = std::exchange(e.type_name, std::string()); // untyped `key = value`
            else
                e.key = std::string(read_namespaced("a dictionary key"));
            expect('=');
            if (e.type_name == "dictionary") {
                expect('{');
                DepthGuard depth(*this);
                e.value.kind = UsdValueKind::Dictionary;
                parse_dictionary_rest(e.value);
            } else {
                e.value = parse_typed_value(e.type_name);
            }
            dict.entries.push_back(std::move(e));
            skip_ws();
            if (!accept(';'))
                accept(',');
        }
    }

    // After `{`: `time: value` pairs separated by ",", up to `}`.
    UsdValue parse_time_samples_rest(std::string_view type_name)
    {
        UsdValue v;
        v.kind = UsdValueKind::TimeSamples;
        for (;;) {
            skip_ws();
            if (accept('}'))
                return v;
            if (at_end())
                fail("unterminated time samples");
            UsdTimeSample s;
            s.time = parse_real();
            expect(':');
            s.value = parse_typed_value(type_name);
            v.samples.push_back(std::move(s));
            if (!accept(',')) {
                expect('}');
                return v;
            }
        }
    }

    // Skips a balanced `{ ... }` block (splines), strings and comments included.
    void skip_braces()
    {
        expect('{');
        int level = 1;
        while (level > 0) {
            skip_ws();
            const int c = peek();
            if (c < 0)
                fail("unterminated block");
            if (c == '"' || c == '\'') {
                parse_string();
            } else {
                if (c == '{')
                    ++level;
                else if (c == '}')
                    --level;
                if (level > _opt.max_depth)
                    fail("nesting deeper than " + std::to_string(_opt.max_depth) + " levels");
                ++_p;
            }
        }
    }

    // ---- metadata ----------------------------------------------------------------------
    // `( [doc string] [list_op] key = value ... )`, entries separated by line breaks or ";".
    void parse_metadata_block(UsdMetadata &md)
    {
        DepthGuard depth(*this);
        expect('(');
        for (;;) {
            skip_ws();
            if (accept(')'))
                return;
            if (at_end())
                fail("unterminated metadata");
            if (accept(';'))
                continue;
            if (peek() == '"' || peek() == '\'') {
                md.push_back({std::string(), "doc", UsdValue::from_string(parse_string())});
                continue;
            }
            UsdMetadatum m;
            std::string_view key = read_namespaced("a metadata key");
            if (is_list_op(key)) {
                skip_ws();
                if (ident_start_at(0)) {
                    m.list_op = std::string(key);
                    key = read_namespaced("a metadata key");
                }
            }
            m.key = std::string(key);
            expect('=');
            m.value = parse_value(true);
            md.push_back(std::move(m));
        }
    }

    // ---- prims ---------------------------------------------------------------------------
    void parse_prim(UsdPrim &parent, std::string_view specifier_word)
    {
        DepthGuard depth(*this);
        const UsdSpecifier spec = specifier_word == "def"    ? UsdSpecifier::Def
                                  : specifier_word == "over" ? UsdSpecifier::Over
                                                             : UsdSpecifier::Class;
        skip_ws();
        std::string type_name;
        if (ident_start_at(0))
            type_name = std::string(read_namespaced("a prim type"));
        skip_ws();
        if (peek() != '"' && peek() != '\'')
            fail("expected the prim name as a string but found " + describe_here());
        const std::size_t name_at = _p;
        std::string name = parse_string();
        if (!is_valid_prim_name(name))
            fail_at(name_at, "invalid prim name \"" + name + "\"");
        if (parent.child(name))
            fail_at(name_at, "duplicate prim \"" + name + "\" under " + parent.path());
        UsdPrim &prim = parent.add_child(std::move(name), spec, std::move(type_name));
        skip_ws();
        if (peek() == '(')
            parse_metadata_block(prim.metadata());
        expect('{');
        parse_prim_body(prim);
    }

    // Statements up to the closing `}` of a prim or variant.
    void parse_prim_body(UsdPrim &prim)
    {
        for (;;) {
            skip_ws();
            if (accept('}'))
                return;
            if (at_end())
                fail("unterminated prim " + prim.path() + " (missing '}')");
            if (accept(';'))
                continue;
            const std::size_t at = _p;
            const std::string_view w = read_word();
            if (w.empty())
                fail("expected a property or prim statement but found " + describe_here());
            if (w == "def" || w == "over" || w == "class") {
                parse_prim(prim, w);
                continue;
            }
            if (w == "variantSet") {
                parse_variant_set(prim);
                continue;
            }
            if (w == "reorder") {
                skip_ws();
                const std::string_view what = peek_word();
                if (what == "nameChildren" || what == "properties") {
                    read_word();
                    expect('=');
                    (what == "nameChildren" ? prim.name_children_order : prim.property_order) =
                        parse_value(false);
                    continue;
                }
            }
            _p = at;
            parse_property(prim);
        }
    }

    void parse_variant_set(UsdPrim &prim)
    {
        DepthGuard depth(*this);
        skip_ws();
        if (peek() != '"' && peek() != '\'')
            fail("expected the variant set name as a string");
        UsdVariantSet set;
        set.name = parse_string();
        expect('=');
        expect('{');
        for (;;) {
            skip_ws();
            if (accept('}'))
                break;
            if (peek() != '"' && peek() != '\'')
                fail("expected a variant name as a string but found " + describe_here());
            UsdVariant var;
            var.name = parse_string();
            var.body = std::make_unique<UsdPrim>(nullptr, var.name, UsdSpecifier::Over,
                                                 std::string());
            skip_ws();
            if (peek() == '(')
                parse_metadata_block(var.metadata);
            expect('{');
            {
                DepthGuard inner(*this);
                parse_prim_body(*var.body);
            }
            set.variants.push_back(std::move(var));
        }
        prim.variant_sets().push_back(std::move(set));
    }

    // `[list_op] [custom] [uniform|config|varying] (rel | type[[]]) name[.suffix] [= value] [( metadata )]`
    void parse_property(UsdPrim &prim)
    {
        std::string list_op;
        bool custom = false;
        std::string variability;
        skip_ws();
        std::string_view w = peek_word();
        if (is_list_op(w)) {
            list_op = std::string(read_word());
            skip_ws();
            w = peek_word();
        }
        if (w == "custom") {
            custom = true;
            read_word();
            skip_ws();
            w = peek_word();
        }
        if (w == "uniform" || w == "config" || w == "varying") {
            variability = std::string(read_word());
            skip_ws();
            w = peek_word();
        }
        if (w == "rel") {
            read_word();
            parse_relationship(prim, list_op, custom, variability);
            return;
        }
        std::string type_name(read_namespaced("a property type"));
        if (peek() == '[') {
            if (peek_at(1) != ']')
                fail("expected '[]' after the type name");
            _p += 2;
            type_name += "[]";
        }
        const std::string name(read_namespaced("a property name"));
        std::string suffix;
        if (peek() == '.' && ident_start_at(1)) {
            ++_p;
            suffix = std::string(read_word());
            if (suffix != "connect" && suffix != "timeSamples" && suffix != "spline" &&
                suffix != "default")
                fail("unknown attribute field ." + suffix);
        }
        UsdAttribute &attr = prim.create_attribute(name, type_name);
        attr.custom = attr.custom || custom;
        if (!variability.empty())
            attr.variability = variability;
        if (accept('=')) {
            if (suffix == "connect") {
                attr.connection_list_op = list_op;
                attr.connections = parse_value(false);
            } else if (suffix == "timeSamples") {
                expect('{');
                DepthGuard depth(*this);
                UsdValue ts = parse_time_samples_rest(type_name);
                attr.time_samples = std::move(ts.samples);
            } else if (suffix == "spline") {
                skip_braces();
            } else {
                attr.default_value = parse_typed_value(type_name);
            }
        }
        skip_ws();
        if (peek() == '(')
            parse_metadata_block(attr.metadata);
    }

    void parse_relationship(UsdPrim &prim, const std::string &list_op, bool custom,
                            const std::string &variability)
    {
        const std::string name(read_namespaced("a relationship name"));
        if (peek() == '.' && ident_start_at(1)) {
            ++_p;
            const std::string_view suffix = read_word();
            if (suffix != "default")
                fail("unknown relationship field ." + std::string(suffix));
        }
        UsdRelationship &rel = prim.create_relationship(name);
        rel.custom = rel.custom || custom;
        if (!variability.empty())
            rel.variability = variability;
        if (accept('=')) {
            rel.list_op = list_op;
            rel.targets = parse_value(false);
        }
        skip_ws();
        if (peek() == '(')
            parse_metadata_block(rel.metadata);
    }

    std::string_view _s;
    std::size_t _p = 0;
    std::string_view _source;
    const UsdaReadOptions &_opt;
    int _depth = 0;
    std::size_t _generic_values = 0;
};

} // namespace

UsdaReader::UsdaReader(const UsdaReadOptions &options) : _options(options) {}

void UsdaReader::read(std::string_view text, std::string_view source_name, UsdStage &stage)
{
    if (text.size() > _options.max_file_bytes)
        throw UsdError(std::string(source_name) + ": file too large (" +
                       std::to_string(text.size()) + " bytes)");
    try {
        Parser(text, source_name, _options).read_layer(stage);
    } catch (const std::bad_alloc &) {
        throw UsdError(std::string(source_name) + ": out of memory while reading");
    } catch (const std::length_error &) {
        throw UsdError(std::string(source_name) + ": out of memory while reading");
    }
}

} // namespace zentile
