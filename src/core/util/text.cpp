#include "core/util/text.h"

#include <QChar>
#include <QList>

namespace zentile {

std::u32string code_points(const QString &s)
{
    const QList<uint> ucs4 = s.toUcs4();
    std::u32string out;
    out.reserve(static_cast<std::size_t>(ucs4.size()));
    for (uint c : ucs4)
        out.push_back(static_cast<char32_t>(c));
    return out;
}

QString from_code_points(const std::u32string &cps)
{
    return QString::fromUcs4(cps.data(), static_cast<qsizetype>(cps.size()));
}

QString left_code_points(const QString &s, int n)
{
    if (n <= 0)
        return {};
    qsizetype units = 0;
    int count = 0;
    while (units < s.size() && count < n) {
        units += (s.at(units).isHighSurrogate() && units + 1 < s.size() && s.at(units + 1).isLowSurrogate())
                     ? 2
                     : 1;
        ++count;
    }
    return s.left(units);
}

int code_point_count(const QString &s)
{
    return static_cast<int>(code_points(s).size());
}

bool is_alpha_cp(char32_t c)
{
    return QChar::isLetter(c);
}

bool is_alnum_cp(char32_t c)
{
    return QChar::isLetterOrNumber(c);
}

QString py_upper(const QString &s)
{
    return s.toUpper();
}
QString py_lower(const QString &s)
{
    return s.toLower();
}

namespace {

// The white space of the ASCII range, tested first on every byte of a split.
constexpr bool is_ascii_py_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
}

} // namespace

bool is_py_space(char32_t c)
{
    return is_ascii_py_space(c) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// The length in bytes of the white-space code point at text[i], or 0 when none.
std::size_t space_at(std::string_view text, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return is_ascii_py_space(c) ? 1 : 0;
    if (c == 0xC2 && i + 1 < text.size())
        return (b(i + 1) == 0x85 || b(i + 1) == 0xA0) ? 2 : 0;
    if ((c == 0xE1 || c == 0xE2 || c == 0xE3) && i + 2 < text.size()) {
        const unsigned char c1 = b(i + 1), c2 = b(i + 2);
        if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80)
            return 0;
        const char32_t cp = (char32_t(c & 0x0F) << 12) | (char32_t(c1 & 0x3F) << 6) | char32_t(c2 & 0x3F);
        return is_py_space(cp) ? 3 : 0;
    }
    return 0;
}

} // namespace

std::vector<std::string_view> split_words(std::string_view text)
{
    std::vector<std::string_view> words;
    split_words_into(text, words);
    return words;
}

void split_words_into(std::string_view text, std::vector<std::string_view> &words)
{
    words.clear();
    // ASCII bytes decided here, in line: the splitter runs over every byte of large files.
    const auto space = [&](std::size_t k) -> std::size_t {
        const auto c = static_cast<unsigned char>(text[k]);
        return c < 0x80 ? (is_ascii_py_space(c) ? 1 : 0) : space_at(text, k);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n;
        while (i < text.size() && (n = space(i)) > 0)
            i += n;
        const std::size_t start = i;
        while (i < text.size() && space(i) == 0)
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
}

std::string_view trim_blank(std::string_view text)
{
    std::size_t a = 0, b = text.size();
    std::size_t n;
    while (a < b && (n = space_at(text, a)) > 0)
        a += n;
    while (b > a) {
        // a space of 1, 2 or 3 bytes ending at b
        std::size_t len = 0;
        for (std::size_t k = 1; k <= 3 && k <= b - a && !len; ++k)
            if (space_at(text, b - k) == k)
                len = k;
        if (!len)
            break;
        b -= len;
    }
    return text.substr(a, b - a);
}

QString py_strip(const QString &s)
{
    std::u32string cps = code_points(s);
    std::size_t b = 0, e = cps.size();
    while (b < e && is_py_space(cps[b]))
        ++b;
    while (e > b && is_py_space(cps[e - 1]))
        --e;
    return from_code_points(cps.substr(b, e - b));
}

QString py_repr_text(const QString &text)
{
    const bool dq = text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"'));
    const QChar quote = dq ? QLatin1Char('"') : QLatin1Char('\'');
    static const char *hex = "0123456789abcdef";
    QString out = quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c == QLatin1Char('\\')) {
            out += QStringLiteral("\\\\");
        } else if (c == quote) {
            out += QLatin1Char('\\');
            out += c;
        } else if (u == '\n') {
            out += QStringLiteral("\\n");
        } else if (u == '\t') {
            out += QStringLiteral("\\t");
        } else if (u == '\r') {
            out += QStringLiteral("\\r");
        } else if (u < 0x20 || (u >= 0x7f && u < 0xa0)) {
            out += QStringLiteral("\\x");
            out += QLatin1Char(hex[(u >> 4) & 0xF]);
            out += QLatin1Char(hex[u & 0xF]);
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate()) {
            out += QStringLiteral("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(hex[(u >> shift) & 0xF]);
        } else {
            out += c;
        }
    }
    return out + quote;
}

} // namespace zentile
