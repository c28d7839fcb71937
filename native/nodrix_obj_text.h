#pragma once
// The engine's rules for OBJ text: lines, white-space separated words, corner
// words "v/t/n", integers and floats read as the standard conversions read them.

#include <charconv>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace nodrix {

inline bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

inline bool starts_with(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

// Calls fn for every white-space separated word of text.
template <class Fn>
void for_each_word(std::string_view text, Fn &&fn)
{
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !is_blank(text[i]))
            ++i;
        if (i > start)
            fn(text.substr(start, i - start));
    }
}

// Calls fn for every line of text; a carriage return before the line feed is not
// part of the line, and a final line feed ends the last line.
template <class Fn>
void for_each_line(std::string_view text, Fn &&fn)
{
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        fn(line);
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
}

// Text-to-integer as the standard conversion does it: optional sign and leading
// digits, the rest ignored; the messages are the engine's documented ones.
inline int32_t parse_int(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    const size_t digits_start = i;
    long long value = 0;
    bool overflow = false;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
        if (!overflow) {
            value = value * 10 + (field[i] - '0');
            if (value > static_cast<long long>(INT_MAX) + 1)
                overflow = true;
        }
        ++i;
    }
    if (i == digits_start)
        throw std::invalid_argument("invalid stoi argument");
    if (negative)
        value = -value;
    if (overflow || value > INT_MAX || value < INT_MIN)
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int32_t>(value);
}

// A float at the start of the word, locale-free; a word that is no number gives 0.
inline float parse_float_word(std::string_view word)
{
    if (!word.empty() && word[0] == '+')
        word.remove_prefix(1);
    float v = 0.0f;
    const auto r = std::from_chars(word.data(), word.data() + word.size(), v);
    return r.ec == std::errc() ? v : 0.0f;
}

struct Corner
{
    std::string_view vertex, texture, normal;
    bool has_texture = false, has_normal = false;
};

inline Corner split_corner(std::string_view token)
{
    Corner c;
    const size_t s1 = token.find('/');
    if (s1 == std::string_view::npos) {
        c.vertex = token;
        return c;
    }
    c.vertex = token.substr(0, s1);
    const size_t s2 = token.find('/', s1 + 1);
    if (s2 == std::string_view::npos) {
        c.texture = token.substr(s1 + 1);
    } else {
        c.texture = token.substr(s1 + 1, s2 - s1 - 1);
        c.normal = token.substr(s2 + 1);
    }
    c.has_texture = !c.texture.empty();
    c.has_normal = !c.normal.empty();
    return c;
}

} // namespace nodrix
