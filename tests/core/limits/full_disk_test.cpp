// A disk that fills up while the program writes, made by a file-size limit on this
// test's own process (each test runs as a process of its own): writes fail with
// the system's reason, and what was there before stays as it was.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/extractor_export_document.h"
#include "core/export/universal_export.h"
#include "core/project/product_record.h"
#include "core/project/session_file.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "core/util/text_output.h"

#include "../../support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <sys/resource.h>

using namespace zentile;
using namespace zentile::test;

namespace {

// Files of this process cannot grow past `bytes` while it lives (writes fail with
// EFBIG instead of the signal).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_old);
        _old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = _old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _old_handler);
    }

private:
    rlimit _old{};
    void (*_old_handler)(int) = nullptr;
};

const std::string too_large = std::strerror(EFBIG);

// Every file under dir with the MD5 of its bytes.
std::map<QString, QByteArray> snapshot(const QString &dir)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(dir).relativeFilePath(path)] =
            QCryptographicHash::hash(read_file(path), QCryptographicHash::Md5).toHex();
    }
    return files;
}

TEST(FullDisk, TextFilesKeepTheSystemsReasonAndTheOldFile)
{
    const QString dir = test_output_dir();
    const QString path = write_file(dir + QStringLiteral("/kept.txt"), "old content");
    const std::string big(1 << 20, 'x');
    struct Case
    {
        const char *name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"whole file", [&] { write_file_atomic(path, big); }},
        {"whole file, renamed only", [&] { write_file_atomic(path, big, FileSync::RenameOnly); }},
        {"streamed lines",
         [&] {
             AtomicTextWriter w(path);
             for (int i = 0; i < 4096; ++i)
                 w.write_line(std::string(255, 'y'));
             w.commit();
         }},
        {"session",
         [&] {
             SessionData s;
             s.project_name = QString::fromStdString(big.substr(0, 60000));
             write_session_file(path, session_json(s, {}));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        {
            const FileSizeLimit limit(32 * 1024);
            try {
                c.write();
            } catch (const Error &e) {
                message = e.what();
            }
        }
        EXPECT_NE(message.find("cannot write " + u8(path) + ": " + too_large), std::string::npos) << message;
        EXPECT_EQ(read_file(path), QByteArray("old content"));
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no partial file left";
    }
}

TEST(FullDisk, AFailedReExportLeavesThePreviousExportAsItWas)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ZT_SHARED_FIXTURE(bottle, "obj/shop_bottle.obj");
    AIExtractor extractor(pdf);
    ColorExtractor colors(extractor.doc);
    std::string fill;
    for (const auto &[key, bucket] : colors.colors)
        if (key.rfind("Fill", 0) == 0 && fill.empty())
            fill = key;
    ASSERT_FALSE(fill.empty());
    const Json group = Json{{"name", "Gold Foil"},
                            {"layers", Json::array({Json{{"id", fill}, {"name", fill}, {"type", "Color"}}})}};
    RecordPtr product = make_product_record(QStringLiteral("BOTTLE"), QStringLiteral("Bottle"), bottle, {});
    (*product)["shader_groups"] = Json::array({group});
    const QString batch = test_output_dir() + QStringLiteral("/USD/Universal_20240301_120000");
    auto export_at = [&](int resolution) {
        StudioExportContext ctx;
        ctx.resolution = resolution;
        ctx.current_index = 0;
        ctx.live_layers = Json{{"Gold Foil", Json{{"enabled", true}, {"metallic", 1.0}, {"group", group}}},
                               {"__base__", Json{{"enabled", true}}}};
        ExtractorExportDocument document(extractor, colors);
        return run_export_batch(document, build_product_exports({product}, ctx, batch), batch, {}, {});
    };
    set_log_sink([](const std::string &) {});
    (void)export_at(128);
    // a file of the user's in the old folder: kept by a failed export, gone with the
    // folder a whole one replaces
    write_file(batch + QStringLiteral("/Bottle/notes.txt"), "mine");
    const auto before = snapshot(batch + QStringLiteral("/Bottle"));
    ASSERT_TRUE(before.count(QStringLiteral("textures/base.png")));
    ASSERT_TRUE(before.count(QStringLiteral("textures/mask_Gold_Foil.png")));

    std::string message;
    {
        const FileSizeLimit limit(24 * 1024);
        try {
            (void)export_at(1024);
        } catch (const Error &e) {
            message = e.what();
        }
    }
    set_log_sink({});
    EXPECT_NE(message.find(too_large), std::string::npos) << message;
    EXPECT_EQ(snapshot(batch + QStringLiteral("/Bottle")), before)
        << "every file of the previous export as it was";
    EXPECT_EQ(QDir(batch).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("Bottle"), QStringLiteral("Zentile_Batch.json")}))
        << "nothing left beside it";

    // with room again the export replaces the folder whole
    (void)export_at(256);
    const auto after = snapshot(batch + QStringLiteral("/Bottle"));
    EXPECT_FALSE(after.count(QStringLiteral("notes.txt")));
    EXPECT_TRUE(after.count(QStringLiteral("textures/mask_Gold_Foil.png")));
    EXPECT_EQ(QDir(batch).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

} // namespace
