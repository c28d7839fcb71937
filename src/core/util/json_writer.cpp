#include "core/util/json_writer.h"

#include "core/util/error.h"
#include "core/util/numbers.h"
#include "core/util/text.h"
#include "core/util/text_output.h"

#include <QFile>

#include <cmath>

namespace zentile {

namespace {

void append_hex4(std::string &out, unsigned v)
{
    static const char *hex = "0123456789abcdef";
    out += "\\u";
    out += hex[(v >> 12) & 0xF];
    out += hex[(v >> 8) & 0xF];
    out += hex[(v >> 4) & 0xF];
    out += hex[v & 0xF];
}

// Decodes one UTF-8 sequence at s[i]; invalid bytes come back as U+FFFD.
char32_t next_code_point(const std::string &s, std::size_t &i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b >> 6) != 0x2) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

void append_string(std::string &out, const std::string &s, bool ensure_ascii)
{
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || (c == 0x7F && ensure_ascii))
                    append_hex4(out, c);
                else
                    out += static_cast<char>(c);
            }
            continue;
        }
        const std::size_t start = i;
        const char32_t cp = next_code_point(s, i);
        if (!ensure_ascii) {
            out.append(s, start, i - start);
        } else if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            append_hex4(out, 0xD800 + (v >> 10));
            append_hex4(out, 0xDC00 + (v & 0x3FF));
        } else {
            append_hex4(out, cp);
        }
    }
    out += '"';
}

void append_real(std::string &out, double d)
{
    if (std::isnan(d))
        out += "NaN";
    else if (std::isinf(d))
        out += d > 0 ? "Infinity" : "-Infinity";
    else
        out += repr_double(d);
}

void dump(std::string &out, const Json &v, const JsonFormat &fmt, int level)
{
    const bool pretty = fmt.indent >= 0;
    auto newline = [&](int lvl) {
        out += '\n';
        out.append(static_cast<std::size_t>(fmt.indent * lvl), ' ');
    };
    switch (v.type()) {
    case Json::value_t::object: {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += pretty ? "," : ", ";
            first = false;
            if (pretty)
                newline(level + 1);
            append_string(out, it.key(), fmt.ensure_ascii);
            out += ": ";
            dump(out, it.value(), fmt, level + 1);
        }
        if (pretty)
            newline(level);
        out += '}';
        return;
    }
    case Json::value_t::array: {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto &item : v) {
            if (!first)
                out += pretty ? "," : ", ";
            first = false;
            if (pretty)
                newline(level + 1);
            dump(out, item, fmt, level + 1);
        }
        if (pretty)
            newline(level);
        out += ']';
        return;
    }
    case Json::value_t::string:
        append_string(out, v.get_ref<const std::string &>(), fmt.ensure_ascii);
        return;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        out += std::to_string(v.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += std::to_string(v.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        append_real(out, v.get<double>());
        return;
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        out += "null";
        return;
    }
}

} // namespace

std::string json_text(const Json &v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_boolean())
        return v.get<bool>() ? "True" : "False";
    if (v.is_null())
        return "None";
    if (v.is_number_float())
        return repr_double(v.get<double>());
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.dump();
    return json_dumps(v, JsonFormat{-1, false});
}

std::string json_dumps(const Json &v, JsonFormat fmt)
{
    std::string out;
    dump(out, v, fmt, 0);
    return out;
}

std::string json_dumps_platform_breaks(const Json &v, JsonFormat fmt)
{
    std::string text = json_dumps(v, fmt);
    const std::string_view sep = platform_line_separator();
    if (sep == "\n")
        return text;
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            converted += sep;
        else
            converted += c;
    }
    return converted;
}

bool write_json_file(const QString &path, const Json &v, JsonFormat fmt, bool final_newline,
                     QString *error)
{
    std::string text = json_dumps(v, fmt);
    if (final_newline)
        text += '\n';
    try {
        write_file_atomic(path, text);
        return true;
    } catch (const Error &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

Json read_json_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error("cannot open JSON file " + u8(path) + ": " + u8(file.errorString()));
    const QByteArray bytes = file.readAll();
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const std::exception &e) {
        throw Error("invalid JSON in " + u8(path) + ": " + e.what());
    }
}

} // namespace zentile
