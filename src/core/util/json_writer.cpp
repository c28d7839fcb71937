#include "core/util/json_writer.h"

#include "core/util/error.h"
#include "core/util/numbers.h"
#include "core/util/text.h"
#include "core/util/text_output.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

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
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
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

void dump_scalar(std::string &out, const Json &v, const JsonFormat &fmt)
{
    switch (v.type()) {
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
    default:
        out += "null";
        return;
    }
}

// Iterative, so that no nesting depth reaches the stack.
void dump(std::string &out, const Json &root, const JsonFormat &fmt)
{
    const bool pretty = fmt.indent >= 0;
    auto newline = [&](std::size_t lvl) {
        out += '\n';
        out.append(static_cast<std::size_t>(fmt.indent) * lvl, ' ');
    };
    struct Frame
    {
        const Json *v;
        Json::const_iterator it;
        bool first;
    };
    std::vector<Frame> open;
    auto enter = [&](const Json &v) {
        if (!v.is_structured()) {
            dump_scalar(out, v, fmt);
            return;
        }
        if (v.empty()) {
            out += v.is_object() ? "{}" : "[]";
            return;
        }
        out += v.is_object() ? '{' : '[';
        open.push_back({&v, v.begin(), true});
    };
    enter(root);
    while (!open.empty()) {
        Frame &f = open.back();
        if (f.it == f.v->end()) {
            const bool object = f.v->is_object();
            open.pop_back();
            if (pretty)
                newline(open.size());
            out += object ? '}' : ']';
            continue;
        }
        if (!f.first)
            out += pretty ? "," : ", ";
        f.first = false;
        if (pretty)
            newline(open.size());
        const Json &item = *f.it;
        if (f.v->is_object()) {
            append_string(out, f.it.key(), fmt.ensure_ascii);
            out += ": ";
        }
        ++f.it;
        enter(item); // may grow `open`: f is not used after this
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
    dump(out, v, fmt);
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

bool write_json_file(const QString &path, const Json &v, JsonFormat fmt, bool final_newline, QString *error)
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

namespace {

std::string megabytes(double bytes)
{
    return std::to_string(static_cast<long long>(std::ceil(bytes / (1024.0 * 1024.0)))) + " MB";
}

// One pass over the text: nesting depth (refused at once past the limit) and an
// estimate of the memory nlohmann's ordered value takes for it.
double checked_memory_estimate(std::string_view text, const JsonLimits &limits, const std::string &name)
{
    // Per value: the node itself and its slot in a growing container; per container
    // its heap block; per object member the key's string and its pair; per string its
    // heap object and, past the small-string buffer, its characters.
    constexpr double per_value = 32, per_container = 48, per_member = 96, per_string = 48;
    double values = 0, containers = 0, members = 0, strings = 0, long_string_bytes = 0;
    int depth = 0;
    bool in_scalar = false;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        switch (c) {
        case '"': {
            std::size_t j = i + 1;
            while (j < n && text[j] != '"')
                j += text[j] == '\\' ? 2 : 1;
            const std::size_t len = j - i - 1;
            values += 1;
            strings += 1;
            if (len > 15)
                long_string_bytes += static_cast<double>(len) + 17;
            i = j;
            in_scalar = false;
            continue;
        }
        case '[':
        case '{':
            if (++depth > limits.max_depth)
                throw JsonLimitError(name + " nests deeper than " + std::to_string(limits.max_depth) +
                                     " levels");
            values += 1;
            containers += 1;
            in_scalar = false;
            continue;
        case ']':
        case '}':
            --depth;
            in_scalar = false;
            continue;
        case ':':
            members += 1;
            in_scalar = false;
            continue;
        case ',':
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            in_scalar = false;
            continue;
        default:
            if (!in_scalar)
                values += 1;
            in_scalar = true;
        }
    }
    // a member's key was counted as a string value as well
    return values * per_value + containers * per_container + members * per_member + strings * per_string +
           long_string_bytes;
}

} // namespace

Json parse_json_bounded(std::string_view text, const JsonLimits &limits, const std::string &name)
{
    if (static_cast<qint64>(text.size()) > limits.max_bytes)
        throw JsonLimitError(name + " is larger than " + megabytes(static_cast<double>(limits.max_bytes)) +
                             ", the most this file may hold");
    const double estimate = checked_memory_estimate(text, limits, name);
    const double budget = limits.memory_factor * static_cast<double>(text.size()) +
                          static_cast<double>(limits.memory_allowance);
    if (estimate > budget)
        throw JsonLimitError(name + " would take about " + megabytes(estimate) +
                             " of memory to read, more than " + megabytes(budget) + " for a file of its size");
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const std::bad_alloc &) {
        throw Error("not enough memory to read " + name);
    } catch (const std::exception &e) {
        throw Error("invalid JSON in " + name + ": " + e.what());
    }
}

Json read_json_file(const QString &path, const JsonLimits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error("cannot open JSON file " + u8(path) + ": " + u8(file.errorString()));
    if (file.size() > limits.max_bytes)
        throw JsonLimitError(u8(path) + " is larger than " + megabytes(static_cast<double>(limits.max_bytes)) +
                             ", the most this file may hold");
    // in pieces, never asking for more than is there: a device or a file that grows
    // has no size to trust
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0)
            throw Error("cannot read JSON file " + u8(path) + ": " + u8(file.errorString()));
        if (n == 0)
            break;
        bytes.append(chunk, n);
        if (bytes.size() > limits.max_bytes)
            break; // refused by the size check below
    }
    Json v = parse_json_bounded(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                limits, u8(path));
    return v;
}

int json_depth(const Json &v)
{
    int deepest = 0;
    std::vector<std::pair<const Json *, int>> todo{{&v, 0}};
    while (!todo.empty()) {
        const auto [j, d] = todo.back();
        todo.pop_back();
        if (!j->is_structured())
            continue;
        deepest = std::max(deepest, d + 1);
        for (const Json &child : *j)
            if (child.is_structured())
                todo.emplace_back(&child, d + 1);
    }
    return deepest;
}

void release_json(Json &v) noexcept
{
    // Containers on the path from v to the current leaf: as long as the depth, which
    // the readers bound. A failed growth leaves the rest to nlohmann's destructor.
    std::vector<Json *> path;
    try {
        path.reserve(static_cast<std::size_t>(kMaxJsonDepth) + 2);
    } catch (...) {
        return;
    }
    if (!v.is_structured())
        return;
    path.push_back(&v);
    while (!path.empty()) {
        Json *top = path.back();
        if (top->empty()) {
            path.pop_back();
            continue;
        }
        Json *last = top->is_array() ? &top->get_ref<Json::array_t &>().back()
                                     : &top->get_ref<Json::object_t &>().back().second;
        if (last->is_structured() && !last->empty()) {
            try {
                path.push_back(last);
            } catch (...) {
                return;
            }
            continue;
        }
        // a scalar or an empty container: its own destructor allocates nothing
        if (top->is_array())
            top->get_ref<Json::array_t &>().pop_back();
        else
            top->get_ref<Json::object_t &>().pop_back();
    }
}

} // namespace zentile
