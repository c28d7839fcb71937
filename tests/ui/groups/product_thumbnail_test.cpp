// The product thumbnail under Xvfb: the GL front view's pixels and the fallback label.

#include "ui/groups/product_thumbnail_widget.h"

#include "core/project/product_record.h"
#include "ui/common/opengl_probe.h"

#include "../../support/test_support.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zentile;
using namespace zentile::test;

namespace {

// A 2 x 1 quad facing the viewer (+Z), centred on the origin.
const char *kQuad = "v -1 -0.5 0\nv 1 -0.5 0\nv 1 0.5 0\nv -1 0.5 0\nf 1 2 3 4\n";

bool greenish(QRgb c)
{
    return qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 20;
}

} // namespace

TEST(ProductThumbnail, FrontViewDrawsTheModelAndItsBoxOverTheBackground)
{
    ASSERT_TRUE(opengl_probe().available) << opengl_probe().error.toStdString();
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    QWidget *thumb = ProductThumbnailWidget::create(&host);
    layout->addWidget(thumb);
    auto *gl = dynamic_cast<_ThumbnailGL *>(thumb);
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(thumb->size(), QSize(180, 120));

    const QString obj = write_file(test_output_dir() + QStringLiteral("/quad.obj"), kQuad);
    auto product = make_product_record(QStringLiteral("Q"), QStringLiteral("Q"), obj, {});
    refresh_product_thumbnail(thumb, product);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_EQ(gl->mesh().face_vertex_counts.size(), 2u);

    const QImage frame = gl->grabFramebuffer();
    ASSERT_EQ(frame.size(), QSize(180, 120));
    EXPECT_EQ(frame.pixel(2, 2), qRgb(15, 15, 15));
    const QRgb centre = frame.pixel(90, 60);
    EXPECT_GT(qRed(centre), 60);
    EXPECT_NE(centre, frame.pixel(2, 2));
    // half = 1.2, aspect 1.5: x spans -1.8..1.8 over 180 px, y -1.2..1.2 over 120 px,
    // so the box edges x = +-1 and y = +-0.5 lie at x 40 / 140 and y 35 / 85.
    bool left_edge = false;
    bool top_edge = false;
    for (int d = -1; d <= 1; ++d) {
        left_edge = left_edge || greenish(frame.pixel(40 + d, 60));
        top_edge = top_edge || greenish(frame.pixel(90, 35 + d));
    }
    EXPECT_TRUE(left_edge);
    EXPECT_TRUE(top_edge);
    EXPECT_FALSE(greenish(frame.pixel(20, 60)));

    // A product whose model file is gone empties the view.
    (*product)["obj_path"] = (obj + QStringLiteral(".missing")).toStdString();
    refresh_product_thumbnail(thumb, product);
    EXPECT_TRUE(gl->mesh().points.empty());
    const QImage empty = gl->grabFramebuffer();
    EXPECT_EQ(empty.pixel(90, 60), qRgb(15, 15, 15));
}

TEST(ProductThumbnail, FallbackLabelShowsNoPreviewAndIgnoresModels)
{
    ThumbnailFallbackLabel label;
    EXPECT_EQ(label.text(), QStringLiteral("No preview"));
    EXPECT_EQ(label.size(), QSize(180, 120));
    label.setStyleSheet(QStringLiteral("color: white; background: black;"));
    label.load_obj(QStringLiteral("/nowhere.obj"));
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    const QImage shot = label.grab().toImage();
    int lit = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            lit += qRed(shot.pixel(x, y)) > 128;
    // The text is drawn (and centred: nothing lit at the corners).
    EXPECT_GT(lit, 20);
    EXPECT_LT(qRed(shot.pixel(2, 2)), 30);
    EXPECT_EQ(label.text(), QStringLiteral("No preview"));
}
