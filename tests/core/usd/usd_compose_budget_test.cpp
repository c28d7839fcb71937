// The composition budget: arcs that multiply what they pull in stop with a message
// in the stage and in the viewport load, while instancing of a real size composes.

#include "core/geometry/viewport_model.h"
#include "core/usd/usd_error.h"
#include "core/usd/usd_stage.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <string>

namespace zentile {
namespace {

// Each level pulls in the next twice, over 26 levels: through two references of
// one prim (the prim index doubles) or through two children (the namespace does).
std::string bomb(bool in_namespace)
{
    std::string s = "#usda 1.0\n";
    for (int i = 0; i < 26; ++i) {
        const std::string n = std::to_string(i + 1);
        if (in_namespace)
            s += "def Xform \"L" + std::to_string(i) + "\" {\n    def Xform \"a\" ( references = </L" + n +
                 "> ) {}\n    def Xform \"b\" ( references = </L" + n + "> ) {}\n}\n";
        else
            for (const char *p : {"L", "M"})
                s += std::string("def Xform \"") + p + std::to_string(i) + "\" ( prepend references = [</L" +
                     n + ">, </M" + n + ">] ) { double size = 1 }\n";
    }
    for (const char *p : {"L", "M"})
        s += std::string("def Mesh \"") + p +
             "26\" { point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n"
             "    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2] }\n";
    return s;
}

const QString &dir()
{
    return test::current_test_dir();
}

QString write(const QString &name, const std::string &text)
{
    return test::write_file(dir() + QStringLiteral("/") + name,
                            QByteArray(text.data(), qsizetype(text.size())));
}

TEST(UsdComposeBudget, ReferenceBombsStopWithAMessage)
{
    for (const bool ns : {false, true}) {
        SCOPED_TRACE(ns ? "namespace" : "prim index");
        const QString path = write(QStringLiteral("bomb.usda"), bomb(ns));
        try {
            (void)UsdStage::open(path);
            ADD_FAILURE() << "the bomb composed";
        } catch (const UsdError &e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(path.toStdString() + ": composition stopped: more than ", 0), 0u) << what;
            EXPECT_NE(what.find("references or payloads that multiply what they pull in"), std::string::npos);
        }

        // In the viewport: the failure path of a USD file, the previous model stays.
        ViewportModel m;
        m.load_usd(write(QStringLiteral("shown.usda"),
                         "#usda 1.0\ndef Mesh \"M\" { point3f[] points = [(0, 0, 0), "
                         "(2, 0, 0), (0, 2, 0)]\n int[] faceVertexCounts = [3]\n"
                         " int[] faceVertexIndices = [0, 1, 2] }\n"));
        const auto points = m.mesh.points;
        const auto stage = m.usd_stage;
        const auto bounds = m.mesh_bounds;
        ASSERT_EQ(points.size(), 3u);
        test::LogLines log;
        m.load_usd(path);
        EXPECT_TRUE(log.has("Error loading Model: " + path.toStdString() + ": composition stopped"))
            << (log.lines.empty() ? std::string() : log.lines.back());
        EXPECT_EQ(m.mesh.points, points);
        EXPECT_EQ(m.usd_stage, stage);
        EXPECT_EQ(m.mesh_bounds.has_value(), bounds.has_value());
    }
}

TEST(UsdComposeBudget, InstancingOfARealSizeComposes)
{
    // 2,000 prims referencing a model of 20 meshes in another file: 40,000 meshes.
    std::string part = "#usda 1.0\n( defaultPrim = \"Part\" )\ndef Xform \"Part\" {\n";
    for (int i = 0; i < 20; ++i)
        part += "    def Mesh \"S" + std::to_string(i) +
                "\" { point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)] }\n";
    part += "}\n";
    (void)write(QStringLiteral("part.usda"), part);
    std::string root = "#usda 1.0\n";
    for (int i = 0; i < 2000; ++i)
        root += "def \"P" + std::to_string(i) + "\" ( references = @./part.usda@ ) {}\n";
    const UsdStagePtr stage = UsdStage::open(write(QStringLiteral("instances.usda"), root));
    std::size_t meshes = 0;
    for (const UsdPrim *p : stage->traverse())
        meshes += p->type_name() == "Mesh";
    EXPECT_EQ(meshes, 40000u);
    EXPECT_TRUE(stage->composition_errors.empty()) << stage->composition_errors.front();
}

} // namespace
} // namespace zentile
