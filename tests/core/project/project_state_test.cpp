#include "core/project/project_state.h"

#include "core/project/product_record.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace zentile {
namespace {

// A stand-in for a tab: records every state signal it hears, in order.
struct Listener
{
    explicit Listener(ProjectState &state)
    {
        QObject::connect(&state, &ProjectState::products_replaced, &receiver,
                         [this] { heard << QStringLiteral("products"); });
        QObject::connect(&state, &ProjectState::active_product_changed, &receiver,
                         [this](int i) { heard << QStringLiteral("active %1").arg(i); });
        QObject::connect(&state, &ProjectState::roi_changed, &receiver,
                         [this] { heard << QStringLiteral("roi"); });
        QObject::connect(&state, &ProjectState::shader_groups_changed, &receiver,
                         [this] { heard << QStringLiteral("groups"); });
    }
    QObject receiver;
    QStringList heard;
};

RecordList two_products()
{
    return {make_product_record(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("a.obj"), {}),
            make_product_record(QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("b.obj"), {})};
}

TEST(ProjectState, BothTabsHearEveryChangeInOrder)
{
    ProjectState state;
    Listener staging(state);
    Listener studio(state);

    state.set_products(two_products());
    state.set_active_index(1);
    state.set_active_index(1); // no change, no signal
    state.set_active_index(5); // out of range, ignored
    state.set_roi(NormRect{0.1, 0.2, 0.3, 0.4});
    state.set_multi_rois({NormRect{0, 0, 0.5, 0.5}});

    const QStringList expected = {QStringLiteral("products"), QStringLiteral("active 1"), QStringLiteral("roi"),
                                  QStringLiteral("roi")};
    EXPECT_EQ(staging.heard, expected);
    EXPECT_EQ(studio.heard, expected);
    EXPECT_EQ(state.active_product(), state.products()[1]);
    ASSERT_TRUE(state.roi().has_value());
    EXPECT_DOUBLE_EQ(state.roi()->w, 0.3);
}

TEST(ProjectState, ReplacingTheListKeepsAValidActiveIndex)
{
    ProjectState state;
    state.set_products(two_products());
    EXPECT_EQ(state.active_index(), 0);
    state.set_active_index(1);
    const RecordPtr second = state.products()[1];

    // The list loses its first record: index 1 no longer exists.
    state.set_products(records_without_id(state.products(), QStringLiteral("A")));
    EXPECT_EQ(state.active_index(), 0);
    EXPECT_EQ(state.active_product(), second);

    state.set_products({});
    EXPECT_EQ(state.active_index(), -1);
    EXPECT_EQ(state.active_product(), nullptr);
}

TEST(ProjectState, GroupsAreStoredIntoTheActiveRecordOnlyWhenEdited)
{
    ProjectState state;
    Listener tab(state);
    state.set_products(two_products());
    Json groups = Json::array({Json{{"name", "Gold"}, {"layers", Json::array()}}});

    state.load_shader_groups(groups);
    EXPECT_FALSE(state.products()[0]->contains("shader_groups"));

    state.set_shader_groups(groups);
    ASSERT_TRUE(state.products()[0]->contains("shader_groups"));
    EXPECT_EQ((*state.products()[0])["shader_groups"], groups);
    EXPECT_FALSE(state.products()[1]->contains("shader_groups"));
    EXPECT_EQ(tab.heard.count(QStringLiteral("groups")), 2);
}

// Activating a product sets the index, ROI and groups before any listener hears of
// it, and re-entering the same product is heard too; an index outside the list
// leaves none active. A session's list comes without an active product.
TEST(ProjectState, ActivationComesWithItsWorkingStateBeforeAnySignal)
{
    ProjectState state;
    state.set_products(two_products(), -1);
    EXPECT_EQ(state.active_index(), -1);
    EXPECT_EQ(state.active_product(), nullptr);
    const Json groups = Json::array({Json{{"name", "Gold"}, {"layers", Json::array()}}});
    QStringList seen;
    QObject receiver;
    const auto look = [&](const char *what) {
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(QLatin1String(what))
                    .arg(state.active_index())
                    .arg(state.roi() ? state.roi()->w : -1.0)
                    .arg(static_cast<int>(state.shader_groups().size()));
    };
    QObject::connect(&state, &ProjectState::roi_changed, &receiver, [&] { look("roi"); });
    QObject::connect(&state, &ProjectState::active_product_changed, &receiver, [&] { look("active"); });
    state.activate_product(1, NormRect{0, 0, 0.5, 0.5}, groups);
    state.activate_product(1, NormRect{0, 0, 0.5, 0.5}, groups);
    state.activate_product(7, std::nullopt, Json::array());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("roi 1 0.5 1"), QStringLiteral("active 1 0.5 1"),
                                 QStringLiteral("roi 1 0.5 1"), QStringLiteral("active 1 0.5 1"),
                                 QStringLiteral("roi -1 -1 0"), QStringLiteral("active -1 -1 0")}));
    EXPECT_FALSE(state.products()[1]->contains("shader_groups")) << "activating stores nothing";
    state.set_products(two_products(), 5);
    EXPECT_EQ(state.active_index(), -1);
}

// A choice in a selector runs the switch when one listens; alone it makes the
// product active. A rename reaches the record and its listeners.
TEST(ProjectState, ChoicesAndRenames)
{
    ProjectState state;
    state.set_products(two_products());
    state.choose_product(1);
    EXPECT_EQ(state.active_index(), 1) << "no switch installed";
    QObject switcher;
    std::vector<int> asked;
    QObject::connect(&state, &ProjectState::product_chosen, &switcher, [&](int i) { asked.push_back(i); });
    state.choose_product(0);
    EXPECT_EQ(asked, std::vector<int>{0});
    EXPECT_EQ(state.active_index(), 1) << "the switch decides";
    std::vector<int> renamed;
    QObject::connect(&state, &ProjectState::product_renamed, &switcher, [&](int i) { renamed.push_back(i); });
    state.rename_product(0, QStringLiteral("  Caf\u00E9"));
    state.rename_product(9, QStringLiteral("x"));
    EXPECT_EQ(record_text(*state.products()[0], "name"), QStringLiteral("  Caf\u00E9"));
    EXPECT_EQ(renamed, std::vector<int>{0});
}

} // namespace
} // namespace zentile
