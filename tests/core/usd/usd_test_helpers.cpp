#include "usd_test_helpers.h"

#include "core/usd/usd_geom_mesh.h"
#include "support/test_support.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace zentile::test {

std::vector<std::string> traversed_meshes(const UsdStage &stage)
{
    std::vector<std::string> out;
    for (UsdPrim *p : stage.traverse()) {
        if (!UsdGeomMesh::is_mesh(*p))
            continue;
        const UsdGeomMesh mesh(*p);
        const auto pts = mesh.get_points();
        // The points come as one flat list of coordinates, so nine numbers are 3 points. A mesh
        // without default points, be they blocked or only time-sampled, prints "-", which differs
        // from an empty array printing 0.
        std::string s = p->path() + ":" + (pts ? std::to_string(pts->size() / 3) : "-");
        if (mesh.get_primvar2("st"))
            s += mesh.get_primvar_indices("st") ? ":st+indices" : ":st";
        out.push_back(s);
    }
    return out;
}

std::vector<MeshSummary> mesh_summaries(const UsdStage &stage)
{
    // The prims are matched by address, which works because both traversals run over the same
    // stage and hand out the same objects.
    std::set<const UsdPrim *> reached;
    for (UsdPrim *p : stage.traverse())
        reached.insert(p);
    std::vector<MeshSummary> out;
    for (UsdPrim *p : stage.traverse_all()) {
        if (!UsdGeomMesh::is_mesh(*p))
            continue;
        const UsdGeomMesh mesh(*p);
        MeshSummary m;
        m.path = p->path();
        m.name = p->name();
        m.traversed = reached.count(p) != 0;
        if (auto pts = mesh.get_points())
            m.points = pts->size() / 3;
        // A missing array becomes an empty one, so absent and empty compare as equal here. The
        // JSON side does the same by leaving the field at its default when it meets null.
        m.counts = mesh.get_face_vertex_counts().value_or(std::vector<int>{});
        m.indices = mesh.get_face_vertex_indices().value_or(std::vector<int>{});
        if (auto st = mesh.get_primvar2("st")) {
            m.st = std::vector<double>(st->begin(), st->end());
            m.st_interpolation = mesh.get_primvar_interpolation("st");
        }
        m.st_indices = mesh.get_primvar_indices("st");
        out.push_back(std::move(m));
    }
    return out;
}

std::optional<std::vector<MeshSummary>> tinyusdz_meshes(const QString &file, std::string *why)
{
    const QString node = find_program(QStringLiteral("node"));
    const QString dir = QStringLiteral(ZENTILE_VALIDATORS_DIR);
    if (node.isEmpty()) {
        *why = "node is not installed";
        return std::nullopt;
    }
    if (!QFileInfo::exists(dir + QStringLiteral("/node_modules/tinyusdz/tinyusdz.wasm"))) {
        *why = "tinyusdz is not installed (npm ci in tests/validators)";
        return std::nullopt;
    }
    const ProcessResult r = run_process(node, {dir + QStringLiteral("/usd_meshes.cjs"), file}, 120000);
    if (!r.started || r.exit_code != 0) {
        ADD_FAILURE() << "usd_meshes.cjs failed: " << r.err.toStdString() << r.out.toStdString();
        return std::vector<MeshSummary>{};
    }
    const auto j = nlohmann::json::parse(r.out.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        ADD_FAILURE() << "usd_meshes.cjs printed no JSON: " << r.out.toStdString();
        return std::vector<MeshSummary>{};
    }
    EXPECT_TRUE(j.value("ok", false)) << "tinyusdz rejects " << file.toStdString() << ": "
                                      << j.value("error", std::string());
    std::vector<MeshSummary> out;
    for (const auto &jm : j["meshes"]) {
        MeshSummary m;
        m.path = jm["path"].get<std::string>();
        m.name = jm["name"].get<std::string>();
        m.traversed = jm["traversed"].get<bool>();
        if (!jm["points"].is_null())
            m.points = jm["points"].get<std::size_t>();
        if (!jm["faceVertexCounts"].is_null())
            m.counts = jm["faceVertexCounts"].get<std::vector<int>>();
        if (!jm["faceVertexIndices"].is_null())
            m.indices = jm["faceVertexIndices"].get<std::vector<int>>();
        if (!jm["st"].is_null()) {
            m.st = jm["st"].get<std::vector<double>>();
            m.st_interpolation = jm["st_interpolation"].is_null() ? std::string("constant")
                                                                  : jm["st_interpolation"].get<std::string>();
        }
        if (!jm["st_indices"].is_null())
            m.st_indices = jm["st_indices"].get<std::vector<int>>();
        out.push_back(std::move(m));
    }
    return out;
}

void expect_same_meshes(std::vector<MeshSummary> ours, std::vector<MeshSummary> theirs)
{
    // tinyusdz prints root prims in its own order; paths identify the meshes
    const auto by_path = [](const MeshSummary &a, const MeshSummary &b) { return a.path < b.path; };
    std::stable_sort(ours.begin(), ours.end(), by_path);
    std::stable_sort(theirs.begin(), theirs.end(), by_path);
    // Stops before theirs[i] could run past its end. ASSERT leaves this function only; the caller
    // goes on with its next case.
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const MeshSummary &a = ours[i];
        const MeshSummary &b = theirs[i];
        SCOPED_TRACE(a.path);
        EXPECT_EQ(a.path, b.path);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.traversed, b.traversed);
        EXPECT_EQ(a.points, b.points);
        EXPECT_EQ(a.counts, b.counts);
        EXPECT_EQ(a.indices, b.indices);
        ASSERT_EQ(a.st.has_value(), b.st.has_value());
        if (a.st) {
            ASSERT_EQ(a.st->size(), b.st->size());
            // The tolerance is relative above 1 and absolute below: 200 may differ by 0.0002, but
            // 0.5 by 0.000001.
            for (std::size_t k = 0; k < a.st->size(); ++k)
                EXPECT_NEAR((*a.st)[k], (*b.st)[k], 1e-6 * std::max(1.0, std::fabs((*b.st)[k])))
                    << "st component " << k;
            EXPECT_EQ(a.st_interpolation, b.st_interpolation);
        }
        EXPECT_EQ(a.st_indices, b.st_indices);
    }
}

} // namespace zentile::test
