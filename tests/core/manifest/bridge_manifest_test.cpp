#include "core/manifest/bridge_manifest.h"

#include "core/util/error.h"

#include "../../support/test_support.h"

#include <QDir>

#include <memory>

#include <gtest/gtest.h>

using namespace zentile;

namespace {

QString manifest_file(const QByteArray &text)
{
    return test::write_file(test::test_output_dir() + QStringLiteral("/Box_Zentile/manifest.json"), text);
}

} // namespace

TEST(BridgeManifest, ReadsTheKeysAndIgnoresTheRest)
{
    const QString path = manifest_file(R"({"version": 3, "layer_count": 2,
        "artboard": {"x": 0, "y": 842, "width": 595, "height": 842},
        "tree": [{"type": "layer", "name": "Art", "children": []}], "extra": [1, 2]})");
    const BridgeManifest m(path);
    EXPECT_EQ(m.layer_count, 2);
    EXPECT_EQ(m.artboard["y"].get<int>(), 842);
    ASSERT_TRUE(m.tree.is_array());
    EXPECT_EQ(m.tree.size(), 1u);
    EXPECT_EQ(m.data["version"].get<int>(), 3);
}

TEST(BridgeManifest, DefaultsForMissingKeys)
{
    const BridgeManifest m(manifest_file("{}"));
    EXPECT_TRUE(m.artboard.is_object());
    EXPECT_TRUE(m.artboard.empty());
    EXPECT_TRUE(m.tree.is_array());
    EXPECT_TRUE(m.tree.empty());
    EXPECT_EQ(m.layer_count, 0);
}

TEST(BridgeManifest, PathIsNormalised)
{
    const QString path = manifest_file("{}");
    const QString dir = QFileInfo(path).absolutePath();
    const BridgeManifest m(dir + QStringLiteral("/../Box_Zentile//manifest.json"));
    EXPECT_EQ(m.manifest_path, QDir::toNativeSeparators(path));
}

TEST(BridgeManifest, AcceptsAByteOrderMark)
{
    const BridgeManifest m(manifest_file("\xEF\xBB\xBF{\"layer_count\": 4}"));
    EXPECT_EQ(m.layer_count, 4);
}

TEST(BridgeManifest, LayerCountsOfAnyFormDoNotRefuseTheManifest)
{
    struct Case
    {
        const char *text;
        long long count;
    };
    const Case cases[] = {
        {R"({"layer_count": 3.0, "tree": [{"type": "layer"}]})", 3},
        {R"({"layer_count": 2.7, "tree": [{"type": "layer"}]})", 2},
        {R"({"layer_count": "two", "tree": [{"type": "layer"}]})", 0},
        {R"({"layer_count": null, "tree": [{"type": "layer"}]})", 0},
        {R"({"layer_count": [3], "tree": [{"type": "layer"}]})", 0},
        {R"({"layer_count": 1e300, "tree": [{"type": "layer"}]})", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<BridgeManifest> m;
        ASSERT_NO_THROW(m = std::make_unique<BridgeManifest>(manifest_file(c.text)));
        EXPECT_EQ(m->layer_count, c.count);
        EXPECT_EQ(m->tree.size(), 1u); // the rest of the manifest is read as usual
    }
}

TEST(BridgeManifest, RefusesBadFiles)
{
    struct Case
    {
        const char *name;
        QByteArray text; // empty: no file at all
    };
    const Case cases[] = {
        {"missing file", {}},
        {"not JSON", "{\"tree\": ["},
        {"a list, not an object", "[1, 2]"},
        {"NaN is not JSON", "{\"layer_count\": NaN}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = test::test_output_dir();
        const QString path = dir + QStringLiteral("/manifest.json");
        if (!c.text.isEmpty())
            test::write_file(path, c.text);
        EXPECT_THROW(BridgeManifest m(path), Error);
    }
}
