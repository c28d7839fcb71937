#include "core/project/session_file.h"

#include "core/project/product_record.h"
#include "core/project/project_file.h"
#include "core/util/json_writer.h"
#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "core/util/text_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zentile {

namespace {

[[noreturn]] void refuse(const std::string &why)
{
    throw SessionError(why);
}

// Every text anywhere in the value fits kMaxSessionText code points (iteratively:
// a hostile file may nest deeply).
void check_texts(const Json &root)
{
    std::vector<const Json *> todo{&root};
    while (!todo.empty()) {
        const Json *v = todo.back();
        todo.pop_back();
        if (v->is_string()) {
            if (QString::fromStdString(v->get_ref<const std::string &>()).size() > kMaxSessionText)
                refuse("a text of the session is longer than " + std::to_string(kMaxSessionText) +
                       " characters");
        } else if (v->is_object()) {
            for (auto it = v->begin(); it != v->end(); ++it) {
                if (QString::fromStdString(it.key()).size() > kMaxSessionText)
                    refuse("a key of the session is longer than " + std::to_string(kMaxSessionText) +
                           " characters");
                todo.push_back(&*it);
            }
        } else if (v->is_array()) {
            for (const Json &e : *v)
                todo.push_back(&e);
        }
    }
}

QString text_field(const Json &s, const char *key)
{
    if (!s.contains(key) || s[key].is_null())
        return {};
    if (!s[key].is_string())
        refuse(std::string(key) + " must be a text");
    return qs(s[key].get<std::string>());
}

// What the console line prints for version and saved_at.
QString printed(const Json &s, const char *key)
{
    if (!s.contains(key) || s[key].is_null())
        return QStringLiteral("?");
    return s[key].is_string() ? qs(s[key].get<std::string>()) : qs(s[key].dump());
}

int int_field(const Json &s, const char *key, int fallback)
{
    if (!s.contains(key) || s[key].is_null())
        return fallback;
    const Json &v = s[key];
    if (!v.is_number_integer())
        refuse(std::string(key) + " must be a whole number");
    const auto n = v.get<long long>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        refuse(std::string(key) + " is out of range");
    return static_cast<int>(n);
}

// Slack for x + w and y + h: a rectangle clamped to the page on screen can sum to
// 1 plus a rounding error.
constexpr double k_roi_slack = 1e-9;

// Null, missing or [] is no ROI; anything else must be four finite numbers with x, y
// in [0, 1], w, h in (0, 1], x + w and y + h at most 1.
std::optional<NormRect> checked_roi(const Json &v, const std::string &what)
{
    if (v.is_null() || (v.is_array() && v.empty()))
        return std::nullopt;
    const std::string why = what + " must be four numbers x, y, w, h with x, y in [0, 1], "
                                   "w, h in (0, 1] and x + w, y + h at most 1";
    if (!v.is_array() || v.size() != 4)
        refuse(why);
    double n[4];
    for (std::size_t i = 0; i < 4; ++i) {
        if (!v[i].is_number())
            refuse(why);
        n[i] = v[i].get<double>();
        if (!std::isfinite(n[i]))
            refuse(why);
    }
    const NormRect r{n[0], n[1], n[2], n[3]};
    const bool ok = r.x >= 0.0 && r.x <= 1.0 && r.y >= 0.0 && r.y <= 1.0 && r.w > 0.0 && r.w <= 1.0 &&
                    r.h > 0.0 && r.h <= 1.0 && r.x + r.w <= 1.0 + k_roi_slack && r.y + r.h <= 1.0 + k_roi_slack;
    if (!ok)
        refuse(why + " (" + json_dumps(v, JsonFormat{-1, true}) + ")");
    return r;
}

std::optional<NormRect> roi_field(const Json &s)
{
    if (!s.contains("global_roi"))
        return std::nullopt;
    return checked_roi(s["global_roi"], "global_roi");
}

Json roi_json(const std::optional<NormRect> &roi)
{
    if (!roi)
        return nullptr;
    return Json::array({roi->x, roi->y, roi->w, roi->h});
}

} // namespace

Json session_json(const SessionData &session, const RecordList &assets)
{
    Json j = Json::object();
    j["version"] = "1.0";
    j["saved_at"] = u8(iso_timestamp_now());
    j["project_name"] = u8(session.project_name);
    j["project_base_dir"] = u8(session.project_base_dir);
    j["pdf_path"] = u8(session.pdf_path);
    j["resolution"] = session.resolution;
    j["active_asset_index"] = session.active_asset_index;
    j["global_roi"] = roi_json(session.global_roi);
    j["assets"] = stored_form(assets);
    return j;
}

JsonLimits session_json_limits()
{
    JsonLimits limits;
    limits.max_bytes = kMaxSessionBytes;
    return limits;
}

void write_session_file(const QString &path, const Json &session)
{
    // never write what the reader would refuse
    if (json_depth(session) > kMaxJsonDepth)
        throw Error("cannot save " + u8(path) + ": the session nests deeper than " +
                    std::to_string(kMaxJsonDepth) + " levels");
    JsonFormat fmt;
    fmt.indent = 2;
    fmt.ensure_ascii = false;
    write_file_atomic(path, json_dumps(session, fmt));
}

SessionData read_session_file(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        refuse("no such file: " + u8(path));
    if (info.size() > kMaxSessionBytes)
        refuse(u8(path) + " is larger than a session may be (" +
               std::to_string(kMaxSessionBytes / (1024 * 1024)) + " MB)");
    Json s;
    // the parsed file is released leaf by leaf, also when a check below refuses it
    const JsonReleaser release(s);
    try {
        s = read_json_file(path, session_json_limits());
    } catch (const Error &e) {
        refuse(e.what());
    }
    if (!s.is_object())
        refuse(u8(path) + " does not hold a session (not a JSON object)");
    check_texts(s);

    SessionData d;
    d.version = printed(s, "version");
    d.saved_at = printed(s, "saved_at");
    d.project_name = text_field(s, "project_name");
    d.project_base_dir = text_field(s, "project_base_dir");
    d.pdf_path = text_field(s, "pdf_path");
    // a resolution the studio does not offer is left alone, whatever its type
    if (s.contains("resolution") && s["resolution"].is_number_integer()) {
        const auto r = s["resolution"].get<long long>();
        d.resolution = r > 0 && r <= std::numeric_limits<int>::max() ? static_cast<int>(r) : 0;
    }
    d.active_asset_index = int_field(s, "active_asset_index", 0);
    d.global_roi = roi_field(s);

    if (s.contains("assets") && !s["assets"].is_null()) {
        Json &assets = s["assets"];
        if (!assets.is_array())
            refuse("assets must be a list of products");
        for (const Json &stored : assets) {
            if (!stored.is_object())
                refuse("every product of assets must be an object");
            for (const char *key : {"id", "name", "obj_path"})
                if (stored.contains(key) && !stored[key].is_string() && !stored[key].is_null())
                    refuse(std::string("a product's ") + key + " must be a text");
            for (const char *key : {"all_groups", "selected_groups", "shader_groups"})
                if (stored.contains(key) && !stored[key].is_array() && !stored[key].is_null())
                    refuse(std::string("a product's ") + key + " must be a list");
            if (stored.contains("roi"))
                (void)checked_roi(stored["roi"], "a product's roi");
        }
        if (!assets.empty()) {
            RecordList list;
            list.reserve(assets.size());
            for (Json &stored : assets) {
                // moved, not copied: the parsed file is not held twice
                RecordPtr rec = record_from_stored(std::move(stored));
                if (!rec->contains("shader_groups"))
                    (*rec)["shader_groups"] = migrated_shader_groups(*rec);
                list.push_back(std::move(rec));
            }
            d.assets = std::move(list);
        }
    }
    return d;
}

Json migrated_shader_groups(const Record &record)
{
    Json groups = Json::array();
    auto add = [&groups](const std::string &name) {
        Json g = Json::object();
        g["name"] = name;
        g["type"] = "Group";
        g["layers"] = Json::array();
        groups.push_back(std::move(g));
    };
    const auto materials = record.find("shader_materials");
    if (materials != record.end() && materials->is_object()) {
        for (auto it = materials->begin(); it != materials->end(); ++it)
            if (it.key() != "__base__")
                add(it.key());
        return groups;
    }
    const auto selected = record.find("selected_groups");
    if (selected != record.end() && selected->is_array())
        for (const Json &name : *selected)
            if (name.is_string())
                add(name.get<std::string>());
    return groups;
}

JsonLimits recent_sessions_json_limits()
{
    // ten paths: a larger file is no list this program wrote
    JsonLimits limits;
    limits.max_bytes = 1024 * 1024;
    return limits;
}

QString recent_sessions_path()
{
    const QString dir = user_app_dir();
    QDir().mkpath(dir);
    return dir + QStringLiteral("/recent_sessions.json");
}

QStringList read_recent_sessions()
{
    QStringList paths;
    try {
        Json list = read_json_file(recent_sessions_path(), recent_sessions_json_limits());
        const JsonReleaser release(list);
        if (!list.is_array())
            return {};
        for (const Json &p : list)
            if (p.is_string()) {
                const QString path = qs(p.get<std::string>());
                if (QFileInfo(path).isFile())
                    paths << path;
            }
    } catch (...) {
        return {};
    }
    return paths;
}

void add_recent_session(const QString &path)
{
    try {
        QStringList paths = read_recent_sessions();
        paths.removeAll(path);
        paths.prepend(path);
        while (paths.size() > kMaxRecentSessions)
            paths.removeLast();
        Json list = Json::array();
        for (const QString &p : paths)
            list.push_back(u8(p));
        JsonFormat fmt;
        fmt.indent = 2;
        fmt.ensure_ascii = true;
        write_file_atomic(recent_sessions_path(), json_dumps(list, fmt));
    } catch (const std::exception &e) {
        log_line("[Session]", std::string("Could not save recents: ") + e.what());
    }
}

void clear_recent_sessions()
{
    try {
        write_file_atomic(recent_sessions_path(), "[]");
    } catch (...) {
    }
}

} // namespace zentile
