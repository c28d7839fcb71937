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
        units += (s.at(units).isHighSurrogate() && units + 1 < s.size() &&
                  s.at(units + 1).isLowSurrogate())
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

QString py_upper(const QString &s) { return s.toUpper(); }
QString py_lower(const QString &s) { return s.toLower(); }

namespace {
// Python's str.isspace() set.
bool is_py_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}
} // namespace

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
