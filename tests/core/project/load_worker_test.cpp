#include "core/project/load_worker.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/util/text.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace zentile;

namespace {

// Everything a worker emitted, in order, collected on the worker's own thread.
struct Recording
{
    std::mutex lock;
    QStringList events;
    std::shared_ptr<AIExtractor> extractor;
    std::shared_ptr<ColorExtractor> colors;
};

void run_worker(const QString &path, Recording &rec)
{
    LoadWorker worker(path);
    QObject::connect(
        &worker, &LoadWorker::progress, &worker,
        [&](int p, const QString &m) {
            const std::lock_guard g(rec.lock);
            rec.events << QString::number(p) + QLatin1Char(' ') + m;
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &LoadWorker::loaded, &worker,
        [&](std::shared_ptr<AIExtractor> a, std::shared_ptr<ColorExtractor> c) {
            const std::lock_guard g(rec.lock);
            rec.events << QStringLiteral("loaded");
            rec.extractor = std::move(a);
            rec.colors = std::move(c);
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &LoadWorker::error, &worker,
        [&](const QString &m) {
            const std::lock_guard g(rec.lock);
            rec.events << QStringLiteral("error ") + m;
        },
        Qt::DirectConnection);
    worker.start();
    ASSERT_TRUE(worker.wait(60000));
}

} // namespace

TEST(LoadWorker, ReportsItsStepsThenHandsOverBothAnalysers)
{
    test::PdfBuilder b;
    test::PdfPageSpec page;
    page.content = "0 0 1 rg 10 10 50 50 re f\n";
    b.add_page(page);
    const QString path = b.save(test::test_output_dir() + QStringLiteral("/one.pdf"));

    Recording rec;
    run_worker(path, rec);
    EXPECT_EQ(rec.events, (QStringList{QStringLiteral("10 Analyzing Layers..."),
                                       QStringLiteral("50 Analyzing Spot Colors..."),
                                       QStringLiteral("100 Ready"), QStringLiteral("loaded")}));
    ASSERT_TRUE(rec.extractor && rec.colors);
    EXPECT_EQ(rec.extractor->file_path, path);
    EXPECT_EQ(rec.colors->doc, rec.extractor->doc);
    EXPECT_EQ(rec.colors->elements.size(), 1u);
}

TEST(LoadWorker, FailureGivesOnlyTheError)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not a document", "%PDF-1.4\ngarbage\n"},
        {"empty file", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::write_file(test::test_output_dir() + QStringLiteral("/bad.pdf"), c.bytes);
        Recording rec;
        run_worker(path, rec);
        ASSERT_EQ(rec.events.size(), 2) << u8(rec.events.join(QStringLiteral(" / ")));
        EXPECT_EQ(rec.events[0], QStringLiteral("10 Analyzing Layers..."));
        EXPECT_TRUE(rec.events[1].startsWith(QStringLiteral("error "))) << u8(rec.events[1]);
        EXPECT_GT(rec.events[1].size(), 6);
        EXPECT_FALSE(rec.extractor);
    }
    Recording missing;
    run_worker(test::test_output_dir() + QStringLiteral("/none.pdf"), missing);
    ASSERT_EQ(missing.events.size(), 2);
    EXPECT_TRUE(missing.events[1].startsWith(QStringLiteral("error ")));
}
