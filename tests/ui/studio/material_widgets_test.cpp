// The studio's small widgets: badge colours, the material panel and the layer rows.

#include "ui/studio/layer_item_widget.h"
#include "ui/studio/standard_material_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace zentile::test {
namespace {

TEST(LayerBadge, ColourTable)
{
    struct Case
    {
        QColor diffuse;
        double m;
        double ro;
        const char *hex;
    };
    const Case cases[] = {
        {{200, 200, 200}, 0.0, 0.2, "#bcbcbc"}, {{40, 40, 40}, 0.0, 0.2, "#252525"},
        {{255, 0, 0}, 0.8, 0.4, "#904e4e"},     {{200, 200, 200}, 1.0, 0.0, "#ffffff"},
        {{255, 128, 0}, 0.5, 1.0, "#b25900"},   {{255, 128, 0}, 0.51, 1.0, "#ca8c4d"},
        {{255, 255, 255}, 1.0, 0.0, "#ffffff"}, {{10, 10, 10}, 0.0, 1.0, "#070707"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(badge_color(c.diffuse, c.m, c.ro).name(QColor::HexRgb), QString::fromUtf8(c.hex));
    }
}

TEST(MaterialPanel, LoadRoundsPositionsAndLaterEditsKeepTheValues)
{
    StandardMaterialPanel panel;
    EXPECT_FALSE(panel.isEnabled());
    QSignalSpy changed(&panel, &StandardMaterialPanel::changed);
    for (const double ro : {0.29, 0.57, 0.58}) {
        SCOPED_TRACE(ro);
        panel.load_layer(QStringLiteral("Gold"),
                         Json{{"roughness", ro}, {"diffuse", {1, 2, 3}}, {"opacity", 0.125}});
        EXPECT_TRUE(panel.isEnabled());
        EXPECT_EQ(panel.title()->text(), QStringLiteral("\u2726  Gold"));
        EXPECT_EQ(panel.roughness()->value(), static_cast<int>(ro * 100 + 0.5));
        EXPECT_EQ(panel.opacity()->value(), 12); // 12.5 to even
        EXPECT_EQ(panel.color_btn()->color(), QColor(1, 2, 3));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(panel.get_all_data().empty());

        QTest::keyClick(panel.metallic(), Qt::Key_End);
        ASSERT_EQ(changed.count(), 1);
        changed.clear();
        const LayerValues v = panel.get_all_data().at(QStringLiteral("Gold"));
        EXPECT_EQ(v.roughness, ro);
        EXPECT_EQ(v.metallic, 1.0);
        EXPECT_EQ(v.reflection, 0.5);
        panel.reset();
    }
    EXPECT_EQ(panel.title()->text(), QStringLiteral("\u2014 Select a layer \u2014"));
    EXPECT_TRUE(panel.get_all_data().empty());
}

TEST(MaterialPanel, ColourDialogCancelEmitsNothingAcceptAlwaysEmits)
{
    StandardMaterialPanel panel;
    panel.load_layer(QStringLiteral("__base__"), Json{{"diffuse", {40, 40, 40}}});
    QSignalSpy picked(panel.color_btn(), &ColorButton::colorChanged);
    QSignalSpy changed(&panel, &StandardMaterialPanel::changed);
    QColor answer;
    panel.color_btn()->set_chooser([&](QWidget *, const QColor &) { return answer; });
    panel.show();
    QTest::mouseClick(panel.color_btn(), Qt::LeftButton);
    EXPECT_EQ(picked.count(), 0);
    answer = QColor(40, 40, 40);
    QTest::mouseClick(panel.color_btn(), Qt::LeftButton);
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(panel.get_all_data().at(QStringLiteral("__base__")).diffuse, QColor(40, 40, 40));
}

TEST(LayerItemWidget, BaseRowIsLockedAndSignalsCarryTheDisplayName)
{
    LayerItemWidget base(QStringLiteral("Base Color (fond)"), true);
    EXPECT_EQ(base.btn_up(), nullptr);
    EXPECT_EQ(base.btn_down(), nullptr);
    EXPECT_FALSE(base.enable_box()->isEnabled());
    EXPECT_TRUE(base.findChildren<QPushButton *>().isEmpty());

    LayerItemWidget row(QStringLiteral("Gold"));
    row.resize(300, 36);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QSignalSpy up(&row, &LayerItemWidget::move_up);
    QSignalSpy sel(&row, &LayerItemWidget::selected);
    QSignalSpy tog(&row, &LayerItemWidget::toggled);
    QTest::mouseClick(row.btn_up(), Qt::LeftButton);
    QTest::mouseClick(row.name_label(), Qt::LeftButton);
    QTest::mouseClick(row.enable_box(), Qt::LeftButton, {}, QPoint(8, row.enable_box()->height() / 2));
    ASSERT_EQ(up.count(), 1);
    EXPECT_EQ(up.at(0).at(0).toString(), QStringLiteral("Gold"));
    EXPECT_EQ(sel.count(), 1); // the arrow and the box take their own clicks
    ASSERT_EQ(tog.count(), 1);
    EXPECT_FALSE(tog.at(0).at(1).toBool());
    EXPECT_EQ(row.btn_up()->toolTip(), QStringLiteral("Monter le calque"));

    row.set_material(QColor(255, 0, 0), 0.8, 0.4);
    EXPECT_EQ(row.badge(), QColor(0x90, 0x4e, 0x4e));
}

} // namespace
} // namespace zentile::test
