#pragma once
// Per-character rules on Unicode code points, never on UTF-16 units or bytes.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace zentile {

[[nodiscard]] std::u32string code_points(const QString &s);
[[nodiscard]] QString from_code_points(const std::u32string &cps);

// The first n code points of s (a character is never split).
[[nodiscard]] QString left_code_points(const QString &s, int n);
[[nodiscard]] int code_point_count(const QString &s);

// Python str.isalnum() / isalpha() / isdigit() for one code point.
[[nodiscard]] bool is_alnum_cp(char32_t c);
[[nodiscard]] bool is_alpha_cp(char32_t c);

// Python str.isspace() for one code point.
[[nodiscard]] bool is_py_space(char32_t c);

// The words of UTF-8 text split at white space as Python's str.split() does (every
// code point is_py_space treats as space), and the text without leading and
// trailing white space (str.strip()). The views point into text; bytes that are not
// valid UTF-8 belong to words. The rule for the words of OBJ lines.
[[nodiscard]] std::vector<std::string_view> split_words(std::string_view text);
// The same into words, cleared first: a loop over many lines keeps one vector.
void split_words_into(std::string_view text, std::vector<std::string_view> &words);
[[nodiscard]] std::string_view trim_blank(std::string_view text);

// Python str.upper() / str.lower() / str.strip() (whitespace as Python defines it).
[[nodiscard]] QString py_upper(const QString &s);
[[nodiscard]] QString py_lower(const QString &s);
[[nodiscard]] QString py_strip(const QString &s);

// A text as Python's repr shows it: in single quotes, or in double quotes when it
// holds a single quote and no double quote; backslashes, that quote, tabs, line
// feeds and carriage returns escaped, every other control character (C0, DEL, C1)
// as \xNN and a lone surrogate as \uNNNN. The result is a valid Python string
// literal of the same text.
[[nodiscard]] QString py_repr_text(const QString &text);

// UTF-8 <-> QString helpers that name the encoding.
[[nodiscard]] inline QString qs(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
[[nodiscard]] inline std::string u8(const QString &s)
{
    return s.toUtf8().toStdString();
}

} // namespace zentile
