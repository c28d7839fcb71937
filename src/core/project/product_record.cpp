#include "core/project/product_record.h"

#include "core/raster/safe_names.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

namespace zentile {

namespace {

constexpr const char *k_mesh_key = "mesh_data";
// Subtype tag of the packed mesh cache inside a record.
constexpr std::uint64_t k_mesh_subtype = 0x4D;
constexpr std::uint32_t k_mesh_magic = 0x444D545Au; // "ZTMD"
// Caps before allocation when reading a stored mesh: 50 M entries per array.
constexpr std::size_t k_max_entries = 50'000'000;

// ---- packed mesh ----------------------------------------------------------

struct PackHeader
{
    std::uint32_t magic = k_mesh_magic;
    std::uint32_t has_uv_indices = 0;
    std::uint64_t points = 0, counts = 0, indices = 0, uvs = 0, uv_indices = 0;
};

template <typename T>
void append_bytes(std::vector<std::uint8_t> &out, const T *data, std::size_t n)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(data);
    out.insert(out.end(), p, p + n * sizeof(T));
}

std::vector<std::uint8_t> pack_mesh(const MeshData &m)
{
    PackHeader h;
    h.has_uv_indices = m.uv_indices.empty() ? 0 : 1;
    h.points = m.points.size();
    h.counts = m.face_vertex_counts.size();
    h.indices = m.face_vertex_indices.size();
    h.uvs = m.uvs.size();
    h.uv_indices = m.uv_indices.size();
    std::vector<std::uint8_t> out;
    out.reserve(sizeof h + h.points * 24 + h.uvs * 16 + (h.counts + h.indices + h.uv_indices) * 4);
    append_bytes(out, &h, 1);
    append_bytes(out, m.points.data(), m.points.size());
    append_bytes(out, m.face_vertex_counts.data(), m.face_vertex_counts.size());
    append_bytes(out, m.face_vertex_indices.data(), m.face_vertex_indices.size());
    append_bytes(out, m.uvs.data(), m.uvs.size());
    append_bytes(out, m.uv_indices.data(), m.uv_indices.size());
    return out;
}

template <typename T>
bool take_bytes(const std::vector<std::uint8_t> &in, std::size_t &pos, std::vector<T> &dst, std::uint64_t n)
{
    if (n > k_max_entries || in.size() - pos < n * sizeof(T))
        return false;
    dst.resize(static_cast<std::size_t>(n));
    if (n)
        std::memcpy(dst.data(), in.data() + pos, static_cast<std::size_t>(n) * sizeof(T));
    pos += static_cast<std::size_t>(n) * sizeof(T);
    return true;
}

std::optional<MeshData> unpack_mesh(const std::vector<std::uint8_t> &in)
{
    PackHeader h;
    if (in.size() < sizeof h)
        return std::nullopt;
    std::memcpy(&h, in.data(), sizeof h);
    if (h.magic != k_mesh_magic)
        return std::nullopt;
    std::size_t pos = sizeof h;
    MeshData m;
    if (!take_bytes(in, pos, m.points, h.points) || !take_bytes(in, pos, m.face_vertex_counts, h.counts) ||
        !take_bytes(in, pos, m.face_vertex_indices, h.indices) || !take_bytes(in, pos, m.uvs, h.uvs))
        return std::nullopt;
    if (h.has_uv_indices && !take_bytes(in, pos, m.uv_indices, h.uv_indices))
        return std::nullopt;
    return m;
}

// ---- stored form of a mesh ------------------------------------------------

Json mesh_to_stored(const MeshData &m)
{
    Json out = Json::object();
    Json pts = Json::array();
    for (const auto &p : m.points)
        pts.push_back(Json::array({p[0], p[1], p[2]}));
    out["points"] = std::move(pts);
    out["face_vertex_counts"] = m.face_vertex_counts;
    out["face_vertex_indices"] = m.face_vertex_indices;
    Json uvs = Json::array();
    for (const auto &uv : m.uvs)
        uvs.push_back(Json::array({uv[0], uv[1]}));
    out["uvs"] = std::move(uvs);
    out["uv_indices"] = m.uv_indices.empty() ? Json(nullptr) : Json(m.uv_indices);
    return out;
}

template <std::size_t N>
bool read_tuples(const Json &arr, std::vector<std::array<double, N>> &dst)
{
    if (!arr.is_array() || arr.size() > k_max_entries)
        return false;
    dst.reserve(arr.size());
    for (const Json &item : arr) {
        if (!item.is_array() || item.size() != N)
            return false;
        std::array<double, N> t{};
        for (std::size_t i = 0; i < N; ++i) {
            if (!item[i].is_number())
                return false;
            t[i] = item[i].get<double>();
        }
        dst.push_back(t);
    }
    return true;
}

bool read_ints(const Json &arr, std::vector<int> &dst)
{
    if (!arr.is_array() || arr.size() > k_max_entries)
        return false;
    dst.reserve(arr.size());
    for (const Json &item : arr) {
        if (!item.is_number_integer())
            return false;
        const auto v = item.get<std::int64_t>();
        if (v < INT32_MIN || v > INT32_MAX)
            return false;
        dst.push_back(static_cast<int>(v));
    }
    return true;
}

std::optional<MeshData> mesh_from_stored(const Json &j)
{
    if (!j.is_object())
        return std::nullopt;
    MeshData m;
    auto get = [&](const char *k) -> const Json & {
        static const Json empty = Json::array();
        auto it = j.find(k);
        return it == j.end() || it->is_null() ? empty : *it;
    };
    if (!read_tuples<3>(get("points"), m.points) ||
        !read_ints(get("face_vertex_counts"), m.face_vertex_counts) ||
        !read_ints(get("face_vertex_indices"), m.face_vertex_indices) || !read_tuples<2>(get("uvs"), m.uvs))
        return std::nullopt;
    auto it = j.find("uv_indices");
    if (it != j.end() && !it->is_null() && !read_ints(*it, m.uv_indices))
        return std::nullopt;
    return m;
}

// ---- studio colours -------------------------------------------------------

int colour_byte(const Json &v)
{
    double d = v.get<double>();
    if (v.is_number_float())
        d = std::nearbyint(d);
    return static_cast<int>(std::clamp(d, 0.0, 255.0));
}

// A studio colour as [r, g, b] integers: from an array of three numbers or a map
// with r, g, b. Anything else is written as it stands.
Json diffuse_to_stored(const Json &v)
{
    if (v.is_array() && v.size() >= 3 && v[0].is_number() && v[1].is_number() && v[2].is_number())
        return Json::array({colour_byte(v[0]), colour_byte(v[1]), colour_byte(v[2])});
    if (v.is_object() && v.contains("r") && v.contains("g") && v.contains("b") && v["r"].is_number() &&
        v["g"].is_number() && v["b"].is_number())
        return Json::array({colour_byte(v["r"]), colour_byte(v["g"]), colour_byte(v["b"])});
    return v;
}

Json materials_to_stored(const Json &mats)
{
    if (!mats.is_object())
        return mats;
    Json out = mats;
    for (auto &entry : out) {
        if (!entry.is_object())
            continue;
        auto it = entry.find("diffuse");
        if (it != entry.end())
            *it = diffuse_to_stored(*it);
    }
    return out;
}

} // namespace

// ---- ids ------------------------------------------------------------------

QString product_id_from_name(const QString &name)
{
    std::u32string cps = code_points(py_upper(name));
    for (char32_t &c : cps)
        if (!is_alnum_cp(c))
            c = U'_';
    return from_code_points(cps);
}

QString unique_product_id(const QString &name, const RecordList &list)
{
    std::set<std::string> taken;
    for (const RecordPtr &r : list)
        if (r)
            taken.insert(u8(record_text(*r, "id")));
    return unique_suffixed(product_id_from_name(name),
                           [&taken](const QString &id) { return taken.count(u8(id)) > 0; });
}

QString new_variant_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

RecordPtr make_product_record(const QString &id, const QString &name, const QString &obj_path,
                              const QStringList &groups)
{
    auto r = std::make_shared<Record>(Record::object());
    Json list = Json::array();
    for (const QString &g : groups)
        list.push_back(u8(g));
    (*r)["id"] = u8(id);
    (*r)["name"] = u8(name);
    (*r)["obj_path"] = u8(obj_path);
    (*r)["all_groups"] = list;
    (*r)["selected_groups"] = list;
    return r;
}

RecordPtr make_variant_record(const Record &src)
{
    auto r = std::make_shared<Record>(src.is_object() ? src : Record::object());
    (*r)["id"] = u8(new_variant_id());
    (*r)["shader_groups"] = Json::array();
    (*r)["shader_materials"] = Json::object();
    return r;
}

void store_edit_state(Record &record, const std::optional<std::array<double, 4>> &roi,
                      const Json &shader_groups)
{
    record["roi"] = roi ? Json::array({(*roi)[0], (*roi)[1], (*roi)[2], (*roi)[3]}) : Json(nullptr);
    record["shader_groups"] = shader_groups.is_array() ? shader_groups : Json::array();
}

RecordList records_without_id(const RecordList &list, const QString &id)
{
    RecordList out;
    const std::string key = u8(id);
    for (const RecordPtr &r : list)
        if (r &&
            !(r->contains("id") && (*r)["id"].is_string() && (*r)["id"].get_ref<const std::string &>() == key))
            out.push_back(r);
    return out;
}

RecordPtr find_record_by_id(const RecordList &list, const QString &id)
{
    const std::string key = u8(id);
    for (const RecordPtr &r : list)
        if (r && r->is_object()) {
            auto it = r->find("id");
            if (it != r->end() && it->is_string() && it->get_ref<const std::string &>() == key)
                return r;
        }
    return nullptr;
}

// ---- mesh cache -----------------------------------------------------------

void set_mesh_data(Record &record, const MeshData &mesh)
{
    record[k_mesh_key] = Json::binary(pack_mesh(mesh), k_mesh_subtype);
}

std::optional<MeshData> record_mesh_data(const Record &record)
{
    if (!record.is_object())
        return std::nullopt;
    auto it = record.find(k_mesh_key);
    if (it == record.end())
        return std::nullopt;
    if (it->is_binary()) {
        const auto &bin = it->get_binary();
        if (!bin.has_subtype() || bin.subtype() != k_mesh_subtype)
            return std::nullopt;
        return unpack_mesh(bin);
    }
    return mesh_from_stored(*it);
}

// ---- stored form ----------------------------------------------------------

Json stored_form(const Record &record)
{
    if (!record.is_object())
        return record;
    Json out = Json::object();
    for (auto it = record.begin(); it != record.end(); ++it) {
        const std::string &key = it.key();
        if (key == k_mesh_key) {
            if (auto mesh = record_mesh_data(record))
                out[key] = mesh_to_stored(*mesh);
            else
                out[key] = it->is_binary() ? Json(nullptr) : *it;
        } else if (key == "shader_materials") {
            out[key] = materials_to_stored(*it);
        } else {
            out[key] = *it;
        }
    }
    return out;
}

Json stored_form(const RecordList &list)
{
    Json out = Json::array();
    for (const RecordPtr &r : list)
        out.push_back(r ? stored_form(*r) : Json(nullptr));
    return out;
}

RecordPtr record_from_stored(const Json &stored)
{
    return record_from_stored(Json(stored));
}

RecordPtr record_from_stored(Json &&stored)
{
    auto r = std::make_shared<Record>(Record::object());
    if (!stored.is_object())
        return r;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.key() != k_mesh_key) {
            (*r)[it.key()] = std::move(it.value());
            continue;
        }
        if (it->is_null()) {
            (*r)[it.key()] = nullptr;
        } else if (auto mesh = mesh_from_stored(*it)) {
            release_json(it.value());
            set_mesh_data(*r, *mesh);
        } else {
            log_line("[Session]", "ignoring a malformed mesh_data cache");
        }
    }
    return r;
}

// ---- readers --------------------------------------------------------------

QString record_text(const Record &r, const char *key, const QString &fallback)
{
    if (!r.is_object())
        return fallback;
    auto it = r.find(key);
    if (it == r.end() || !it->is_string())
        return fallback;
    return qs(it->get_ref<const std::string &>());
}

QStringList record_text_list(const Record &r, const char *key)
{
    QStringList out;
    if (!r.is_object())
        return out;
    auto it = r.find(key);
    if (it == r.end() || !it->is_array())
        return out;
    for (const Json &v : *it)
        if (v.is_string())
            out << qs(v.get_ref<const std::string &>());
    return out;
}

QString record_list_name(const Record &r)
{
    return record_text(r, "name", QStringLiteral("?"));
}

QString record_row_id(const Record &r)
{
    return record_text(r, "id", record_text(r, "name"));
}

QString record_export_name(const Record &r, int index)
{
    const QString name = record_text(r, "name");
    return name.isEmpty() ? QStringLiteral("Asset_") + QString::number(index) : name;
}

std::optional<std::array<double, 4>> record_roi(const Record &r)
{
    if (!r.is_object())
        return std::nullopt;
    auto it = r.find("roi");
    if (it == r.end() || !it->is_array() || it->size() != 4)
        return std::nullopt;
    std::array<double, 4> roi{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(*it)[i].is_number())
            return std::nullopt;
        roi[i] = (*it)[i].get<double>();
    }
    return roi;
}

Json record_shader_groups(const Record &r)
{
    if (r.is_object()) {
        auto it = r.find("shader_groups");
        if (it != r.end() && it->is_array())
            return *it;
    }
    return Json::array();
}

std::optional<Json> record_projection_params(const Record &r)
{
    if (r.is_object()) {
        auto it = r.find("projection_params");
        if (it != r.end() && it->is_object())
            return *it;
    }
    return std::nullopt;
}

QString record_projection_type(const Record &r)
{
    return record_text(record_projection_params(r).value_or(Json::object()), "type", QStringLiteral("Planar"));
}

QString record_uv_source_mode(const Record &r, const QString &fallback)
{
    return record_text(r, "uv_source_mode", fallback);
}

std::optional<Json> record_shader_materials(const Record &r)
{
    if (r.is_object()) {
        auto it = r.find("shader_materials");
        if (it != r.end() && it->is_object())
            return *it;
    }
    return std::nullopt;
}

} // namespace zentile
