// The ink list's fill and the ink preview's render-once cache and failures.

#include "ui/elements/ink_preview.h"

#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/text.h"

#include "../support/scripted_dialogs.h"
#include "synthetic_page.h"

#include <QFile>
#include <QListWidget>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

namespace zentile::test {
namespace {

TEST(InkList, RowsInCountOrderWithKeysAsData)
{
    SyntheticPage p;
    p.path("Fill (1.00,0.00,0.00)", {0, 0, 1, 1});
    p.path("ZT_CUT", {0, 0, 1, 1}, "stroke");
    p.path("ZT_CUT", {0, 0, 1, 1}, "stroke");
    const auto colors = p.build();
    QListWidget list;
    list.addItem(QStringLiteral("stale"));
    QSignalSpy spy(&list, &QListWidget::itemSelectionChanged);
    populate_color_list(list, *colors);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("ZT_CUT (2 items)"));
    EXPECT_EQ(list.item(0)->data(Qt::UserRole).toString(), QStringLiteral("ZT_CUT"));
    EXPECT_TRUE(list.item(0)->flags() & Qt::ItemIsSelectable) << "an ordinary row here";
    EXPECT_EQ(list.item(1)->text(), QStringLiteral("Fill (1.00,0.00,0.00) (1 items)"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(list.updatesEnabled());
}

class InkPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // a key of our own, so no other run's file is in the way
        key = QStringLiteral("Fill (0.10,0.20,0.30) ") + QUuid::createUuid().toString();
        row.setData(Qt::UserRole, key);
        canvas.size = QSize(40, 20);
        preview.set_renderer([this](const std::string &k, const QString &file) {
            ++renders;
            EXPECT_EQ(qs(k), key);
            if (fail_with_throw)
                throw Error("engine down");
            if (fail_quietly)
                return false;
            QImage img(20, 10, QImage::Format_RGBA8888);
            img.fill(QColor(255, 0, 0, 255));
            return img.save(file);
        });
    }
    void TearDown() override { QFile::remove(InkPreview::preview_file(key)); }

    QString key;
    QListWidgetItem row;
    FakeServices services;
    FakeCanvas canvas;
    InkPreview preview{services, canvas, [] { return nullptr; }};
    int renders = 0;
    bool fail_with_throw = false;
    bool fail_quietly = false;
};

TEST_F(InkPreviewTest, RendersOnceThenShowsTheFileAtTheCanvasSize)
{
    EXPECT_EQ(InkPreview::preview_file(key),
              preview_dir() + QStringLiteral("/color_") + md5_hex(key) + QStringLiteral(".png"));
    preview.on_color_selected(&row);
    preview.on_color_selected(&row);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(canvas.shown_count, 2);
    EXPECT_EQ(canvas.shown.size(), QSize(40, 20)) << "shown at the base preview's size";
    EXPECT_EQ(canvas.shown.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(services.statuses.first(), QStringLiteral("Rendering ") + key + QStringLiteral("..."));
    EXPECT_EQ(services.status(), QStringLiteral("Showing ") + key);
}

TEST_F(InkPreviewTest, AFileSomeoneElseWroteIsShownUnchanged)
{
    QImage img(40, 20, QImage::Format_RGBA8888);
    img.fill(QColor(0, 0, 255, 255));
    ASSERT_TRUE(img.save(InkPreview::preview_file(key)));
    preview.on_color_selected(&row);
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(canvas.shown.pixelColor(1, 1), QColor(0, 0, 255));
}

TEST_F(InkPreviewTest, FailuresReachTheStatusAndLeaveTheCanvas)
{
    struct Case
    {
        const char *name;
        bool thrown;
        QString status;
    };
    const Case cases[] = {
        {"renderer throws", true, QStringLiteral("Error rendering color: engine down")},
        {"renderer reports false", false, QStringLiteral("Error rendering color: no mask was rendered for ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fail_with_throw = c.thrown;
        fail_quietly = !c.thrown;
        preview.on_color_selected(&row);
        EXPECT_TRUE(services.status().startsWith(c.status)) << u8(services.status());
        EXPECT_EQ(canvas.shown_count, 0);
    }
}

} // namespace
} // namespace zentile::test
