// Shader groups: entry records, and the group tree's operations over real widgets,
// stored into the active product's record.

#include "ui/groups/group_entries.h"
#include "ui/groups/shader_groups_controller.h"

#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/util/text.h"
#include "ui/elements/element_tree_widget.h"
#include "ui/elements/ink_preview.h"

#include "../elements/synthetic_page.h"
#include "../support/scripted_dialogs.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace zentile::test {
namespace {

std::vector<std::string> keys_of(const Json &o)
{
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

using Keys = std::vector<std::string>;

TEST(GroupEntries, RecordsHaveTheirKeysInOrder)
{
    EXPECT_EQ(new_group_record(QStringLiteral(" Gold ")).dump(), R"({"name":" Gold ","layers":[]})");
    EXPECT_EQ(color_entry(QStringLiteral("ZT_CUT")).dump(),
              R"({"id":"ZT_CUT","name":"ZT_CUT","type":"Color"})");

    ElementRecord e;
    e.type = "path";
    e.id = "elem_3";
    struct Case
    {
        const char *name;
        std::string key;
        std::string entry_name;
    };
    const Case cases[] = {
        {"19 characters", "Fill (1.00,0.00,0.0", "Path elem_3 - Fill (1.00,0.00,0.0"},
        {"20 characters stay whole", "Fill (1.00,0.00,0.00", "Path elem_3 - Fill (1.00,0.00,0.00"},
        {"21 characters are cut", "Fill (1.00,0.00,0.00)", "Path elem_3 - Fill (1.00,0.00,0.00..."},
        {"26 characters", "Stroke (0.25,0.50,0.75)XYZ", "Path elem_3 - Stroke (0.25,0.50,0...."},
        {"cut by characters",
         "\xF0\x9F\x8D\xBA\xF0\x9F\x8D\xBA"
         "abcdefghijklmnopqrs",
         "Path elem_3 - \xF0\x9F\x8D\xBA\xF0\x9F\x8D\xBA"
         "abcdefghijklmnopqr..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e.color_key = c.key;
        const Json entry = element_entry(e);
        EXPECT_EQ(keys_of(entry), (Keys{"id", "name", "type"}));
        EXPECT_EQ(entry["id"], "elem_3");
        EXPECT_EQ(entry["name"], c.entry_name);
        EXPECT_EQ(entry["type"], "Element");
    }
    e.type = "image";
    e.color_key = "Image (xref=9)";
    EXPECT_EQ(element_entry(e)["name"], "Image elem_3 - Image (xref=9)");

    const Json rect{{"type", "rect"}, {"x0", 0.1},     {"y0", 0.2},          {"x1", 0.3},
                    {"y1", 0.4},      {"fading", 0.0}, {"blend_mode", "add"}};
    const Json a = shape_entry(rect), b = shape_entry(rect);
    EXPECT_EQ(keys_of(a), (Keys{"id", "name", "type", "shape_data"}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^shape_[0-9a-f]{8}$"))
                    .match(qs(a["id"].get<std::string>()))
                    .hasMatch());
    EXPECT_NE(a["id"], b["id"]) << "every shape entry gets a new id";
    EXPECT_EQ(a["name"], "Custom Shape (rect)");
    EXPECT_EQ(a["shape_data"], rect);
    EXPECT_EQ(shape_entry(Json::object())["name"], "Custom Shape (shape)");

    // ids are compared as text: a session's layer id 12 equals "12"
    Json group = new_group_record(QStringLiteral("G"));
    group["layers"].push_back(Json{{"id", 12}, {"name", "Layer A"}, {"type", "Layer"}});
    EXPECT_TRUE(group_has_entry(group, Json{{"id", "12"}}));
    EXPECT_FALSE(group_has_entry(group, Json{{"id", "elem_12"}}));
}

const char *kRed = "Fill (1.00,0.00,0.00)";
const char *kBlue = "Fill (0.00,0.00,1.00)";

class GroupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SyntheticPage p;
        p.path(kRed, {10, 10, 20, 20});
        p.path(kRed, {30, 10, 40, 20});
        p.path(kBlue, {50, 10, 60, 20});
        p.path("ZT_CUT", {0, 95, 200, 97}, "stroke");
        colors = p.build();
        product = make_product_record(QStringLiteral("BOTTLE"), QStringLiteral("Bottle"), QString(), {});
        state.set_products({product});
        state.set_document(nullptr, colors, QString());
        tree.populate_from_extractor(*colors);
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        populate_color_list(list, *colors);
    }
    QTreeWidgetItem *group(int i) { return groups.topLevelItem(i); }
    void new_group(const QString &name)
    {
        services.scripted.texts.push_back(name);
        ctl.add_shader_group();
    }
    Json stored() const { return (*product)["shader_groups"]; }
    Json rect_record(double x) const
    {
        return Json{{"type", "rect"}, {"x0", x},       {"y0", 0.0},          {"x1", x + 0.1},
                    {"y1", 0.5},      {"fading", 0.0}, {"blend_mode", "add"}};
    }

    ProjectState state;
    FakeServices services;
    QTreeWidget groups;
    ElementTreeWidget tree;
    QListWidget list;
    FakeCanvas canvas;
    std::shared_ptr<ColorExtractor> colors;
    RecordPtr product;
    ShaderGroupsController ctl{state, services, groups, tree, list, canvas};
};

TEST_F(GroupsTest, AddSelectionOutcomes)
{
    EXPECT_EQ(groups.selectionMode(), QAbstractItemView::SingleSelection);
    ctl.add_selection_to_group();
    EXPECT_EQ(services.status(), QStringLiteral("⚠️ Select a Shader Group on the right first!"));

    new_group(QStringLiteral("Noir"));
    ASSERT_EQ(groups.topLevelItemCount(), 1);
    EXPECT_EQ(groups.currentItem(), group(0));

    ctl.add_selection_to_group();
    EXPECT_EQ(services.status(), QStringLiteral("No layers selected."));

    list.item(0)->setSelected(true); // red ink
    services.debug_lines.clear();
    ctl.add_selection_to_group();
    EXPECT_EQ(services.status(), QStringLiteral("Successfully added 1 items to Noir"));
    EXPECT_EQ(services.debug_lines,
              (QStringList{QStringLiteral("TRIGGERED: add_selection_to_group"),
                           QStringLiteral("Element selection: False, Color selection: True"),
                           QStringLiteral("Adding Color Group: ") + qs(kRed)}));
    ctl.add_selection_to_group();
    EXPECT_EQ(services.status(), QStringLiteral("No items added (duplicates or selection empty)."))
        << "the group's name holds \"No\"; still the duplicates text";

    // elements: the selected ink row's elements and a checked row, each once; the
    // selections stay
    list.clearSelection();
    tree.topLevelItem(0)->setSelected(true);
    tree.topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);
    tree.topLevelItem(1)->child(0)->setCheckState(0, Qt::Checked);
    ctl.add_selection_to_group();
    EXPECT_EQ(services.status(), QStringLiteral("Successfully added 3 items to Noir"));
    EXPECT_TRUE(tree.topLevelItem(0)->isSelected());
    EXPECT_EQ(tree.topLevelItem(1)->child(0)->checkState(0), Qt::Checked);

    const Json layers = stored()[0]["layers"];
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0], color_entry(qs(kRed)));
    EXPECT_EQ(layers[1]["id"], "elem_0");
    EXPECT_EQ(layers[1]["name"], "Path elem_0 - Fill (1.00,0.00,0.00...") << "ink keys are 21 characters";
    EXPECT_EQ(layers[3]["id"], "elem_2");
    ASSERT_EQ(group(0)->childCount(), 4);
    EXPECT_EQ(group(0)->child(1)->text(0), QStringLiteral("• Path elem_0 - Fill (1.00,0.00,0.00..."));
    EXPECT_EQ(group(0)->child(1)->foreground(0).color(), QColor::fromString(QStringLiteral("#AAA")));
    EXPECT_TRUE(group(0)->isExpanded());
    EXPECT_EQ(ShaderGroupsController::row_record(group(0)), stored()[0]);
}

TEST_F(GroupsTest, ShapesJoinAndLeaveTheCanvas)
{
    new_group(QStringLiteral("Mask"));
    canvas.shapes = {rect_record(0.1), rect_record(0.5)};
    QSignalSpy previews(&ctl, &ShaderGroupsController::update_group_preview);
    ctl.add_selection_to_group();
    EXPECT_TRUE(services.statuses.contains(QStringLiteral("No layers selected.")));
    EXPECT_EQ(services.status(), QStringLiteral("Successfully added 2 items to Mask"));
    EXPECT_FALSE(canvas.has_shapes());
    EXPECT_EQ(canvas.shapes_taken, 1);
    ASSERT_EQ(previews.count(), 1);
    EXPECT_EQ(previews.at(0).at(0).value<QTreeWidgetItem *>(), group(0));

    ASSERT_EQ(group(0)->childCount(), 2);
    EXPECT_EQ(group(0)->child(0)->text(0), group(0)->child(1)->text(0));
    const std::string kept_id = stored()[0]["layers"][1]["id"];
    EXPECT_EQ(stored()[0]["layers"][1]["shape_data"], rect_record(0.5));

    // removing one of the two same-looking rows keeps the other, in the tree and the record
    ctl.set_choose_remove([](const QPoint &) { return true; });
    const QRect first = groups.visualItemRect(group(0)->child(0));
    ctl.on_tree_context_menu(first.center());
    ASSERT_EQ(group(0)->childCount(), 1);
    ASSERT_EQ(stored()[0]["layers"].size(), 1u);
    EXPECT_EQ(stored()[0]["layers"][0]["id"], kept_id);
    EXPECT_EQ(services.status(), QStringLiteral("Removed: Custom Shape (rect)"));
    EXPECT_EQ(previews.count(), 2);

    // over a group row nothing opens
    int asked = 0;
    ctl.set_choose_remove([&](const QPoint &) { return ++asked, true; });
    ctl.on_tree_context_menu(groups.visualItemRect(group(0)).center());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(group(0)->childCount(), 1);
}

TEST_F(GroupsTest, NewRenameDeleteAreStored)
{
    services.scripted.texts = {std::nullopt, QString()};
    ctl.add_shader_group();
    ctl.add_shader_group();
    EXPECT_EQ(groups.topLevelItemCount(), 0) << "cancel and an empty name make nothing";

    ctl.rename_shader_group();
    EXPECT_EQ(services.status(), QStringLiteral("Select a group to rename first."));
    ctl.delete_shader_group();
    EXPECT_EQ(services.status(), QStringLiteral("Select a group to delete first."));

    // a new group with a selection takes it at once
    list.item(1)->setSelected(true);
    new_group(QStringLiteral("Gold"));
    EXPECT_EQ(services.status(), QStringLiteral("Successfully added 1 items to Gold"));
    list.clearSelection();
    new_group(QStringLiteral("Gold")); // names need not be unique
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored()[1].dump(), R"({"name":"Gold","layers":[]})");

    // rename the first through its entry row
    groups.setCurrentItem(group(0)->child(0));
    const QString name = QString::fromUtf8("Or \xF0\x9F\x8D\xBA ");
    services.scripted.texts = {name};
    ctl.rename_shader_group();
    EXPECT_EQ(services.scripted.prefills.back(), QStringLiteral("Gold"));
    EXPECT_EQ(group(0)->text(0), name);
    EXPECT_EQ(services.status(), QStringLiteral("Group renamed to ") + name);
    EXPECT_EQ(stored()[0]["name"], u8(name));
    EXPECT_EQ(keys_of(stored()[0]), (Keys{"name", "layers"}));

    QSignalSpy previews(&ctl, &ShaderGroupsController::update_group_preview);
    groups.setCurrentItem(group(1));
    previews.clear();
    ctl.delete_shader_group();
    EXPECT_EQ(services.status(), QStringLiteral("Deleted group: Gold"));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0]["name"], u8(name));
    ASSERT_EQ(previews.count(), 1) << "one preview for what is selected afterwards";
}

TEST_F(GroupsTest, StoresOnlyIntoAnActiveProductAndAsACopy)
{
    new_group(QStringLiteral("A"));
    Json before = stored();
    // a later edit of the tree's record does not reach the stored copy by itself
    Json record = ShaderGroupsController::row_record(group(0));
    record["name"] = "changed";
    group(0)->setData(0, Qt::UserRole, QVariant::fromValue(record));
    EXPECT_EQ(stored(), before);

    state.set_products({});
    ASSERT_EQ(state.active_product(), nullptr);
    new_group(QStringLiteral("B"));
    EXPECT_EQ((*product)["shader_groups"], before) << "nothing stored without a product";
}

TEST_F(GroupsTest, ADocumentLoadListsTheProductsGroupsAgain)
{
    Json groups_record = Json::array();
    Json g = new_group_record(QStringLiteral("Foil"));
    g["layers"].push_back(color_entry(qs(kBlue)));
    g["layers"].push_back(Json{{"id", 12}, {"name", "Layer A"}, {"type", "Layer"}});
    g["roi_rect"] = Json::array({0.1, 0.1, 0.5, 0.5});
    groups_record.push_back(g);
    groups_record.push_back(new_group_record(QStringLiteral("Empty")));
    (*product)["shader_groups"] = groups_record;

    QSignalSpy previews(&ctl, &ShaderGroupsController::update_group_preview);
    state.set_document(nullptr, colors, QString());
    emit state.document_loaded(); // as the loader does once the window shows it
    EXPECT_EQ(previews.count(), 0) << "rebuilt with the tree's signals off";
    ASSERT_EQ(groups.topLevelItemCount(), 2);
    EXPECT_EQ(groups.currentItem(), group(0));
    EXPECT_EQ(group(0)->child(1)->text(0), QStringLiteral("• Layer A"));
    EXPECT_EQ(state.shader_groups(), groups_record);

    // a session's numeric layer id refuses its text twin
    EXPECT_FALSE(
        ctl.add_layer_to_group(Json{{"id", "12"}, {"name", "x"}, {"type", "Layer"}}, group(0)->child(0)));
    EXPECT_TRUE(ctl.add_layer_to_group(color_entry(qs(kRed)), group(0)->child(0)));
    EXPECT_EQ(stored()[0]["roi_rect"], g["roi_rect"]) << "other keys of the record stay";
    EXPECT_EQ(stored()[0]["layers"].size(), 3u);
}

TEST_F(GroupsTest, AProductSwitchListsThatProductsGroups)
{
    const RecordPtr other = make_product_record(QStringLiteral("CAN"), QStringLiteral("Can"), QString(), {});
    state.set_products({product, other});
    new_group(QStringLiteral("Bottle group"));
    state.set_active_index(1);
    EXPECT_EQ(groups.topLevelItemCount(), 0);
    new_group(QStringLiteral("Can group"));
    state.set_active_index(0);
    ASSERT_EQ(groups.topLevelItemCount(), 1);
    EXPECT_EQ(group(0)->text(0), QStringLiteral("Bottle group"));
    EXPECT_EQ((*other)["shader_groups"][0]["name"], "Can group");
    EXPECT_EQ(stored().size(), 1u) << "neither product got the other's groups";
}

TEST_F(GroupsTest, DoubleClicksOnSourceRowsAddTheSelection)
{
    new_group(QStringLiteral("G"));
    list.item(0)->setSelected(true);
    emit list.itemDoubleClicked(list.item(0));
    EXPECT_EQ(group(0)->childCount(), 1);
    list.clearSelection();
    QTreeWidgetItem *row = tree.topLevelItem(1)->child(0);
    row->setSelected(true);
    emit tree.itemDoubleClicked(row, 0);
    EXPECT_EQ(group(0)->childCount(), 2);
    EXPECT_EQ(stored()[0]["layers"][1]["type"], "Element");
}

} // namespace
} // namespace zentile::test
