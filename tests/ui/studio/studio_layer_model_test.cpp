// The studio layer model: reconciliation with the groups, moves, the saved form and
// the copy into other products.

#include "core/project/product_record.h"
#include "core/util/text.h"
#include "ui/studio/studio_layer_model.h"

#include <gtest/gtest.h>

namespace zentile::test {
namespace {

// Names from one text, separated by blanks.
QStringList names(const char *blank_separated)
{
    // Skipping empty parts makes an empty text give an empty list and not a list with one blank
    // name.
    return QString::fromUtf8(blank_separated).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The entry count serves as a mark: two groups of the same name can be told apart by the size of
// their layers.
Json group(const char *name, int n_entries = 1)
{
    Json layers = Json::array();
    for (int i = 0; i < n_entries; ++i)
        layers.push_back(Json{{"id", "elem_" + std::to_string(i)}, {"name", "e"}, {"type", "Element"}});
    return Json{{"name", name}, {"layers", layers}};
}

QStringList keys_of(const Json &map)
{
    QStringList out;
    for (const auto &[k, v] : map.items())
        out << qs(k);
    return out;
}

TEST(StudioLayerModel, SetGroupsReconcilesRowsEntriesAndTheBase)
{
    StudioLayerModel m;
    m.set_groups(Json::array({group("Gold"), group("Silver")}), {}, QStringLiteral("/tmp/base.png"));
    // new rows at the top, the base last; entries appended in list order
    EXPECT_EQ(m.layers_order(), names("Silver Gold __base__"));
    EXPECT_EQ(keys_of(m.layer_data()), names("Gold Silver __base__"));
    const Json &gold = *m.entry(QStringLiteral("Gold"));
    EXPECT_EQ(gold["diffuse"], Json::array({200, 200, 200}));
    EXPECT_EQ(gold["metallic"], 0.0);
    EXPECT_EQ(gold["roughness"], 0.2);
    EXPECT_EQ(gold["opacity"], 1.0);
    EXPECT_TRUE(gold["enabled"].get<bool>());
    EXPECT_TRUE(gold["mask_path"].is_null());
    EXPECT_EQ(gold["group"]["name"], "Gold");
    EXPECT_FALSE(gold.contains("reflection"));
    const Json &base = *m.entry(kBaseLayerId);
    EXPECT_EQ(base["diffuse"], Json::array({40, 40, 40}));
    EXPECT_EQ(base["mask_path"], "/tmp/base.png");
    EXPECT_TRUE(base["group"].is_null());

    // An edited Gold keeps its values; Silver goes; a row-less saved key stays.
    (*m.entry(QStringLiteral("Gold")))["metallic"] = 0.7;
    m.set_entry(QStringLiteral("Orphan"), Json{{"enabled", true}});
    Json later = group("Gold", 3);
    const QStringList removed = m.set_groups(Json::array({later, group("Bronze")}),
                                             {{QStringLiteral("Bronze"), QStringLiteral("/m/b.png")}}, {});
    EXPECT_EQ(removed, names("Silver"));
    EXPECT_EQ(m.layers_order(), names("Bronze Gold __base__"));
    EXPECT_FALSE(m.has(QStringLiteral("Silver")));
    EXPECT_TRUE(m.has(QStringLiteral("Orphan")));
    EXPECT_EQ(m.layer_data().at("Gold")["metallic"], 0.7);
    EXPECT_EQ(m.layer_data().at("Gold")["group"]["layers"].size(), 3u);
    EXPECT_EQ(m.layer_data().at("Bronze")["mask_path"], "/m/b.png");

    // Two groups of one name share a layer whose group is the later record.
    StudioLayerModel twin;
    twin.set_groups(Json::array({group("Gold", 1), group("Gold", 2)}), {}, {});
    EXPECT_EQ(twin.layers_order(), names("Gold __base__"));
    EXPECT_EQ(twin.layer_data().at("Gold")["group"]["layers"].size(), 2u);
}

TEST(StudioLayerModel, MovesChangeOnlyTheDisplayOrder)
{
    StudioLayerModel m;
    m.set_groups(Json::array({group("A"), group("B"), group("C")}), {}, {});
    ASSERT_EQ(m.layers_order(), names("C B A __base__"));
    const QStringList data_order = keys_of(m.layer_data());

    struct Case
    {
        const char *name;
        bool up;
        const char *key;
        bool moved;
        const char *after;
    };
    const Case cases[] = {
        {"up on the top row", true, "C", false, "C B A __base__"},
        {"down on the lowest mask row", false, "A", false, "C B A __base__"},
        {"down on the base", false, "__base__", false, "C B A __base__"},
        {"up on the base", true, "__base__", false, "C B A __base__"},
        {"up B", true, "B", true, "B C A __base__"},
        {"down B", false, "B", true, "C B A __base__"},
        {"down C twice: first", false, "C", true, "B C A __base__"},
        {"unknown", true, "Z", false, "B C A __base__"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(c.up ? m.move_up(key) : m.move_down(key), c.moved);
        EXPECT_EQ(m.layers_order(), names(c.after));
        EXPECT_EQ(keys_of(m.layer_data()), data_order);
    }
}

TEST(StudioLayerModel, SavedCopyHoldsIntegerColoursAndLoadsBack)
{
    StudioLayerModel m;
    m.set_groups(Json::array({group("Gold")}), {}, {});
    LayerValues v;
    v.diffuse = QColor(10, 20, 30);
    v.metallic = 0.29;
    v.roughness = 0.57;
    ASSERT_TRUE(m.apply_values(QStringLiteral("Gold"), v));
    const Json saved = m.saved_copy();
    EXPECT_EQ(saved["Gold"]["diffuse"], Json::array({10, 20, 30}));
    EXPECT_EQ(saved["Gold"]["metallic"], 0.29);
    EXPECT_EQ(saved["Gold"]["reflection"], 0.5);

    // Through the stored (session) form and back.
    Record product = Json{{"name", "A"}, {"shader_materials", saved}};
    const RecordPtr back = record_from_stored(stored_form(product));
    StudioLayerModel loaded;
    loaded.load_saved((*back)["shader_materials"]);
    EXPECT_EQ(loaded.layer_data(), saved);
    EXPECT_TRUE(loaded.layers_order().isEmpty());

    // Saved lists of at least three numbers become integer triples.
    loaded.load_saved(Json{{"X", {{"diffuse", {12.9, 200.2, 3.0, 1.0}}}}, {"Y", {{"diffuse", "bad"}}}});
    EXPECT_EQ(loaded.layer_data().at("X")["diffuse"], Json::array({12, 200, 3}));
    EXPECT_EQ(loaded.layer_data().at("Y")["diffuse"], "bad");
    EXPECT_EQ(layer_values(loaded.layer_data().at("Y")).diffuse, QColor(200, 200, 200));
}

TEST(StudioLayerModel, SyncCreatesAnEntryWithoutGroupOrMask)
{
    // The record has no shader_materials yet, so the sync has to create both the map and the
    // entry.
    Record b = Json{{"name", "B"}};
    LayerValues v;
    v.diffuse = QColor(1, 2, 3);
    v.metallic = 0.9;
    StudioLayerModel::sync_values_into(b, QStringLiteral("Gold"), v);
    const Json &gold = b["shader_materials"]["Gold"];
    EXPECT_TRUE(gold["enabled"].get<bool>());
    EXPECT_TRUE(gold["group"].is_null());
    EXPECT_TRUE(gold["mask_path"].is_null());
    EXPECT_EQ(gold["diffuse"], Json::array({1, 2, 3}));
    EXPECT_EQ(gold["metallic"], 0.9);
    EXPECT_EQ(gold["coating"], 0.0);

    // An existing entry keeps its mask and group.
    b["shader_materials"]["Gold"]["mask_path"] = "/m.png";
    v.metallic = 0.1;
    StudioLayerModel::sync_values_into(b, QStringLiteral("Gold"), v);
    EXPECT_EQ(b["shader_materials"]["Gold"]["mask_path"], "/m.png");
    EXPECT_EQ(b["shader_materials"]["Gold"]["metallic"], 0.1);
}

} // namespace
} // namespace zentile::test
