#include "core/usd/usda_scanner.h"

#include "core/usd/usd_error.h"
#include "core/util/huge_pages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace zentile {

UsdaScanner::ArrayShape UsdaScanner::array_shape(std::string_view t)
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

void UsdaScanner::fail_at(std::size_t at, const std::string &what) const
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
    throw UsdError(std::string(_source) + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + what);
}

std::string UsdaScanner::describe_here() const
{
    if (at_end())
        return "end of file";
    const unsigned char c = static_cast<unsigned char>(_s[_p]);
    if (c >= 0x20 && c < 0x7f)
        return std::string("'") + static_cast<char>(c) + "'";
    return "byte " + std::to_string(c);
}

void UsdaScanner::count_generic()
{
    if (++_generic_values > _opt.max_generic_values)
        fail("more than " + std::to_string(_opt.max_generic_values) + " untyped values");
}

void UsdaScanner::skip_ws_slow()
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

void UsdaScanner::expect(char c)
{
    skip_ws();
    if (peek() != static_cast<unsigned char>(c))
        fail(std::string("expected '") + c + "' but found " + describe_here());
    ++_p;
}

bool UsdaScanner::accept(char c)
{
    skip_ws();
    if (peek() == static_cast<unsigned char>(c)) {
        ++_p;
        return true;
    }
    return false;
}

std::string_view UsdaScanner::read_word()
{
    const std::size_t b = _p;
    if (_p < _s.size() && usda_ident_start(static_cast<unsigned char>(_s[_p]))) {
        ++_p;
        while (_p < _s.size() && usda_ident_char(static_cast<unsigned char>(_s[_p])))
            ++_p;
    }
    return _s.substr(b, _p - b);
}

std::string_view UsdaScanner::peek_word()
{
    const std::size_t save = _p;
    const std::string_view w = read_word();
    _p = save;
    return w;
}

std::string_view UsdaScanner::read_namespaced(const char *what)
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

std::string UsdaScanner::parse_string()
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
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'v':
            out += '\v';
            break;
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

std::string UsdaScanner::parse_asset()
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

std::string UsdaScanner::parse_path()
{
    const std::size_t start = _p++;
    const std::size_t end = _s.find_first_of(">\n", _p);
    if (end == std::string_view::npos || _s[end] != '>')
        fail_at(start, "unterminated path");
    std::string out(_s.substr(_p, end - _p));
    _p = end + 1;
    return out;
}

double UsdaScanner::parse_real()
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

long long UsdaScanner::parse_integer()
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

bool UsdaScanner::number_is_integral() const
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

bool UsdaScanner::at_number() const
{
    const int c = peek();
    if ((c >= '0' && c <= '9') || c == '.')
        return true;
    if (c == '-' || c == '+') {
        const int d = peek_at(1);
        return (d >= '0' && d <= '9') || d == '.' || d == 'i' || d == 'n' || d == 'I' || d == 'N';
    }
    return false;
}

UsdValue UsdaScanner::parse_number_value()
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

template <typename T>
void UsdaScanner::read_component(std::vector<T> &out, Elem elem)
{
    skip_ws();
    if (elem == Elem::Float) {
        out.push_back(static_cast<T>(static_cast<float>(parse_real())));
    } else if (elem == Elem::Double) {
        out.push_back(static_cast<T>(parse_real()));
    } else {
        const long long v = parse_integer();
        if constexpr (sizeof(T) == 4) {
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                fail("integer out of range for int");
        }
        out.push_back(static_cast<T>(v));
    }
}

template <typename T>
bool UsdaScanner::fast_array(std::vector<T> &out, const ArrayShape &shape)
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
        return p >= end || !(usda_ident_char(static_cast<unsigned char>(*p)) || *p == '.');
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

template <typename T>
void UsdaScanner::parse_typed_array(std::vector<T> &out, const ArrayShape &shape)
{
    expect('[');
    // A numeric array holds no ']' before its end: reserve from the commas up
    // to there (what the text can hold), capped, never from a declared count.
    const std::size_t close = _s.find(']', _p);
    if (close != std::string_view::npos) {
        const auto commas = static_cast<std::size_t>(std::count(_s.begin() + static_cast<std::ptrdiff_t>(_p),
                                                                _s.begin() + static_cast<std::ptrdiff_t>(close),
                                                                ','));
        const std::size_t per = static_cast<std::size_t>(shape.width);
        const std::size_t elems = std::min(commas / per + 1, _opt.max_array_elements);
        reserve_large(out, elems * per);
    }
    const auto w = static_cast<std::size_t>(shape.width);
    if (accept(']'))
        return;
    if (shape.rows == 0 && fast_array(out, shape))
        return;
    for (;;) {
        if (out.size() / w >= _opt.max_array_elements)
            fail("array longer than " + std::to_string(_opt.max_array_elements) + " elements");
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

bool UsdaScanner::read_numeric_array(std::string_view type_name, UsdValue &v)
{
    const ArrayShape shape = array_shape(type_name);
    if (shape.elem == Elem::None || peek() != '[')
        return false;
    v = UsdValue();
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
    case Elem::None:
        break;
    }
    return true;
}

} // namespace zentile
