// The group list of a model file for new product records.

#include "core/usd/file_groups.h"
#include "core/util/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentile {
namespace {

using Names = std::vector<std::string>;

struct LogCapture
{
    LogCapture()
    {
        set_log_sink([this](const std::string &line) { lines.push_back(line); });
    }
    ~LogCapture() { set_log_sink({}); }
    std::vector<std::string> lines;
};

TEST(FileGroups, ObjGroupLines)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        Names expected;
    };
    const Case cases[] = {
        {"o and repeated g", "o Bottle\nv 0 0 0\ng Label\nf 1 1 1\ng Label\n", {"Bottle", "Label"}},
        {"no group lines", "v 0 0 0\nf 1 1 1\n", {"Default"}},
        {"tab after g is not a group line", "g\tCap\ng Body\n", {"Body"}},
        {"name is the second token only", "g  Cap  extra tokens\n", {"Cap"}},
        {"line with only the letter", "g \no \n", {"Default"}},
        {"CR-only line ends", "o A\rg B\rg A\r", {"A", "B"}},
        {"CRLF line ends", "o A\r\ng B\r\n", {"A", "B"}},
        {"no final line break", "v 1 2 3\ng Last", {"Last"}},
        {"unicode whitespace splits", "g Cap\xc2\xa0Lid\n", {"Cap"}},
        {"indented group line ignored", "  g Cap\nG Big\n", {"Default"}},
        {"invalid utf-8 replaced", "g Caf\xe9\n", {"Caf\xef\xbf\xbd"}},
        {"utf-8 names kept", "g \xc3\x89tiquette\n", {"\xc3\x89tiquette"}},
        {"BOM makes the first line no group line", "\xef\xbb\xbfo A\ng B\n", {"B"}},
    };
    const QString dir = test::test_output_dir();
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QStringLiteral("/m%1.OBJ").arg(i++);
        test::write_file(path, c.text);
        EXPECT_EQ(get_3d_file_groups(path), c.expected);
    }
}

TEST(FileGroups, UsdMeshNamesInTraversalOrderWithDuplicates)
{
    const QString path = test::test_output_dir() + QStringLiteral("/m.usda");
    test::write_file(path, R"(#usda 1.0
def Xform "A" { def Mesh "Label" {} def Mesh "Body" {} }
def Xform "B" { def Mesh "Label" {} }
over "C" { def Mesh "Hidden" {} }
def Mesh "Off" ( active = false ) {}
)");
    EXPECT_EQ(get_3d_file_groups(path), (Names{"Label", "Body", "Label"}));
}

TEST(FileGroups, FailuresLogAndFallBackToDefault)
{
    struct Case
    {
        const char *name;
        const char *file;
        QByteArray bytes; // not written when empty
        const char *message_part;
    };
    const Case cases[] = {
        {"missing obj", "missing.obj", {}, "missing.obj"},
        {"missing usd", "missing.usda", {}, "missing.usda"},
        {"crate", "model.usdc", QByteArray("PXR-USDC\x08\0\0\0", 12), "binary USD"},
        {"broken usda", "broken.usda", "#usda 1.0\ndef Mesh \"A\" {}\ndef Mesh \"B\" {", "missing '}'"},
        {"gltf", "model.glb", "glTF\x02\0\0\0", "not a USDA text file"},
    };
    const QString dir = test::test_output_dir();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QLatin1Char('/') + QString::fromUtf8(c.file);
        if (!c.bytes.isEmpty())
            test::write_file(path, c.bytes);
        LogCapture log;
        EXPECT_EQ(get_3d_file_groups(path), Names{"Default"});
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].rfind("Error reading 3D groups: ", 0), 0u) << log.lines[0];
        EXPECT_NE(log.lines[0].find(c.message_part), std::string::npos) << log.lines[0];
    }
}

TEST(FileGroups, RealFixtures)
{
    ZT_SHARED_FIXTURE(cube, "usd/blender5_cube.usda");
    EXPECT_EQ(get_3d_file_groups(cube), Names{"Cube_001"});
    ZT_SHARED_FIXTURE(texcoords, "usd/usdwg_TextureCoordinateTest.usda");
    EXPECT_EQ(get_3d_file_groups(texcoords), Names(5, "submesh"));
}

} // namespace
} // namespace zentile
