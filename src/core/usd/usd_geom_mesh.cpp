#include "core/usd/usd_geom_mesh.h"

#include "core/usd/usd_stage.h"
#include "core/util/huge_pages.h"

namespace zentile {

namespace {

std::string primvar_attr(std::string_view name)
{
    return "primvars:" + std::string(name);
}

// A copy of a value's array, allocated as the readers allocate theirs.
template <class T, class From>
std::vector<T> array_copy(const From &from)
{
    std::vector<T> out;
    reserve_large(out, from.size());
    out.assign(from.begin(), from.end());
    return out;
}

// The default value as floats of the given width (float or double storage).
std::optional<std::vector<float>> floats_of(const UsdAttribute *a, int width)
{
    if (!a)
        return std::nullopt;
    const UsdValue *v = a->get();
    if (!v)
        return std::nullopt;
    if (v->kind == UsdValueKind::FloatArray && v->tuple_width == width)
        return array_copy<float>(v->floats);
    if (v->kind == UsdValueKind::DoubleArray && v->tuple_width == width)
        return array_copy<float>(v->doubles);
    return std::nullopt;
}

std::optional<std::vector<int>> ints_of(const UsdAttribute *a)
{
    if (!a)
        return std::nullopt;
    const UsdValue *v = a->get();
    if (!v)
        return std::nullopt;
    if (v->kind == UsdValueKind::IntArray && v->tuple_width == 1)
        return array_copy<int>(v->ints);
    return std::nullopt;
}

std::vector<std::int32_t> to_int32(std::vector<int> v)
{
    if constexpr (sizeof(int) == sizeof(std::int32_t))
        return std::vector<std::int32_t>(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
    else
        return std::vector<std::int32_t>(v.begin(), v.end());
}

} // namespace

UsdGeomMesh UsdGeomMesh::define(UsdStage &stage, std::string_view path)
{
    return UsdGeomMesh(stage.define_prim(path, "Mesh"));
}

bool UsdGeomMesh::is_mesh(const UsdPrim &prim)
{
    return prim.type_name() == "Mesh";
}

std::optional<std::vector<float>> UsdGeomMesh::get_points() const
{
    return floats_of(_prim->find_attribute("points"), 3);
}

std::optional<std::vector<int>> UsdGeomMesh::get_face_vertex_counts() const
{
    return ints_of(_prim->find_attribute("faceVertexCounts"));
}

std::optional<std::vector<int>> UsdGeomMesh::get_face_vertex_indices() const
{
    return ints_of(_prim->find_attribute("faceVertexIndices"));
}

void UsdGeomMesh::set_points(std::vector<float> xyz)
{
    _prim->create_attribute("points", "point3f[]").default_value = UsdValue::from_floats(std::move(xyz), 3);
}

void UsdGeomMesh::set_face_vertex_counts(std::vector<int> counts)
{
    _prim->create_attribute("faceVertexCounts", "int[]").default_value = UsdValue::from_ints(
        to_int32(std::move(counts)));
}

void UsdGeomMesh::set_face_vertex_indices(std::vector<int> indices)
{
    _prim->create_attribute("faceVertexIndices", "int[]").default_value = UsdValue::from_ints(
        to_int32(std::move(indices)));
}

std::optional<std::vector<float>> UsdGeomMesh::get_primvar2(std::string_view name) const
{
    return floats_of(_prim->find_attribute(primvar_attr(name)), 2);
}

std::optional<std::vector<int>> UsdGeomMesh::get_primvar_indices(std::string_view name) const
{
    return ints_of(_prim->find_attribute(primvar_attr(name) + ":indices"));
}

std::string UsdGeomMesh::get_primvar_interpolation(std::string_view name) const
{
    const UsdAttribute *a = _prim->find_attribute(primvar_attr(name));
    if (a)
        if (const UsdMetadatum *m = find_metadatum(a->metadata, "interpolation"))
            if (!m->value.as_text().empty())
                return m->value.as_text();
    return "constant";
}

void UsdGeomMesh::set_primvar2(std::string_view name, std::vector<float> uv_pairs,
                               std::string_view interpolation)
{
    UsdAttribute &a = _prim->create_attribute(primvar_attr(name), "texCoord2f[]");
    a.default_value = UsdValue::from_floats(std::move(uv_pairs), 2);
    set_metadatum(a.metadata, "interpolation", UsdValue::from_string(std::string(interpolation)));
}

void UsdGeomMesh::set_primvar_indices(std::string_view name, std::vector<int> indices)
{
    _prim->create_attribute(primvar_attr(name) + ":indices", "int[]").default_value = UsdValue::from_ints(
        to_int32(std::move(indices)));
}

void UsdGeomMesh::block_primvar_indices(std::string_view name)
{
    _prim->create_attribute(primvar_attr(name) + ":indices", "int[]").default_value = UsdValue::blocked();
}

} // namespace zentile
