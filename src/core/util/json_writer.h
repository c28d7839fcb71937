#pragma once
// The one JSON writer: Python json.dumps layout (indent, ", "/": " separators,
// ASCII escaping with surrogate pairs), key order kept, reals as Python's repr.

#include <nlohmann/json.hpp>

#include <QString>

#include "core/util/error.h"

#include <string>
#include <string_view>

namespace zentile {

using Json = nlohmann::ordered_json;

struct JsonFormat
{
    int indent = 2;           // < 0: one line with ", " and ": "
    bool ensure_ascii = true; // escape non-ASCII as \uXXXX (lower-case hex, surrogate pairs)
};

// Serialises v. Never throws for values nlohmann can hold (NaN -> NaN, inf -> Infinity).
[[nodiscard]] std::string json_dumps(const Json &v, JsonFormat fmt = {});

// A JSON value as Python's str() prints it, the rule for ids used as text (member
// keys, file-name keys, log lines): a text unchanged, integers in decimal, reals as
// repr ("3.0"), true/false/null as "True"/"False"/"None"; lists and objects as
// json_dumps on one line.
[[nodiscard]] std::string json_text(const Json &v);

// json_dumps(v) with every line break of the layout as the platform's line
// separator (strings never hold a raw line feed, so each one is layout).
[[nodiscard]] std::string json_dumps_platform_breaks(const Json &v, JsonFormat fmt = {});

// Writes json_dumps(v) (plus "\n" when final_newline) whole or not at all
// (QSaveFile). Returns false and fills *error on failure; the old file stays.
bool write_json_file(const QString &path, const Json &v, JsonFormat fmt, bool final_newline,
                     QString *error = nullptr);

// Bounds of a JSON text read from outside, checked before it is parsed.
inline constexpr int kMaxJsonDepth = 256;
struct JsonLimits
{
    qint64 max_bytes = 64LL * 1024 * 1024;
    int max_depth = kMaxJsonDepth; // arrays and objects inside each other
    // The parsed value may take at most memory_factor times the text plus
    // memory_allowance bytes, as estimated from the text's shape.
    double memory_factor = 8.0;
    qint64 memory_allowance = 64LL * 1024 * 1024;
};

// A text beyond its JsonLimits (depth, size or memory).
class JsonLimitError : public Error
{
public:
    using Error::Error;
};

// Parses text (key order kept) after checking it against limits in one linear pass
// that builds nothing. Throws JsonLimitError for a text beyond the limits and
// zentile::Error for text that is not JSON, both naming `name`.
[[nodiscard]] Json parse_json_bounded(std::string_view text, const JsonLimits &limits, const std::string &name);

// Reads a JSON file with key order kept, bounded by limits (the size before it is
// read). Throws zentile::Error (JsonLimitError for the limits) naming the file.
[[nodiscard]] Json read_json_file(const QString &path, const JsonLimits &limits = {});

// Nesting depth of a value (a scalar is 0, [] is 1). Iterative.
[[nodiscard]] int json_depth(const Json &v);

// Empties v from the leaves up without recursion and without allocating for its
// size (nlohmann's own destructor allocates a stack as large as a container),
// so a large value is released even when memory is short. Never throws.
void release_json(Json &v) noexcept;

// Calls release_json on the value it guards when it goes.
class JsonReleaser
{
public:
    explicit JsonReleaser(Json &v) : _v(v) {}
    ~JsonReleaser() { release_json(_v); }
    JsonReleaser(const JsonReleaser &) = delete;
    JsonReleaser &operator=(const JsonReleaser &) = delete;

private:
    Json &_v;
};

} // namespace zentile
