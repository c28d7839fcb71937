#pragma once
// The one JSON writer: Python json.dumps layout (indent, ", "/": " separators,
// ASCII escaping with surrogate pairs), key order kept, reals as Python's repr.

#include <nlohmann/json.hpp>

#include <QString>

#include <string>

namespace zentile {

using Json = nlohmann::ordered_json;

struct JsonFormat
{
    int indent = 2;            // < 0: one line with ", " and ": "
    bool ensure_ascii = true;  // escape non-ASCII as \uXXXX (lower-case hex, surrogate pairs)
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

// Reads a JSON file with key order kept. Throws zentile::Error naming the file on failure.
[[nodiscard]] Json read_json_file(const QString &path);

} // namespace zentile
