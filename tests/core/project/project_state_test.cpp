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
    state.set_active_index(1);  // no change, no signal
    state.set_active_index(5);  // out of range, ignored
    state.set_roi(NormRect{0.1, 0.2, 0.3, 0.4});
    state.set_multi_rois({NormRect{0, 0, 0.5, 0.5}});

    const QStringList expected = {QStringLiteral("products"), QStringLiteral("active 1"),
                                  QStringLiteral("roi"), QStringLiteral("roi")};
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

} // namespace
} // namespace zentile
