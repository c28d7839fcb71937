#include "core/util/text_output.h"

#include "../../support/test_support.h"
#include "core/util/error.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace zentile {
namespace {

TEST(TextOutput, JoinLinesTable)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> lines;
        const char *sep;
        bool final_break;
        std::string want;
    };
    const Case cases[] = {
        {"windows breaks", {"a", "", "b"}, "\r\n", true, "a\r\n\r\nb\r\n"},
        {"no final break", {"a", "b"}, "\n", false, "a\nb"},
        {"nothing", {}, "\n", true, ""},
        {"one empty line", {""}, "\r\n", true, "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(join_lines(c.lines, c.sep, c.final_break), c.want);
    }
#ifdef Q_OS_WIN
    EXPECT_EQ(platform_line_separator(), "\r\n");
#else
    EXPECT_EQ(platform_line_separator(), "\n");
#endif
}

// Both ways of committing: flushed to the disk, or a scratch file renamed at once.
TEST(TextOutput, FailedWritesLeaveTheOldFile)
{
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "synced" : "scratch");
        const QString dir = test::test_output_dir();
        const QString path = test::write_file(dir + QStringLiteral("/f.txt"), "old");
        {
            AtomicTextWriter w(path, sync);
            w.write_line("new");
            // Dropped without commit: as if writing had failed part-way.
        }
        EXPECT_EQ(test::read_file(path), QByteArray("old"));
        EXPECT_THROW(write_file_atomic(dir + QStringLiteral("/none/f.txt"), "x"), Error);
        EXPECT_THROW(AtomicTextWriter(dir + QStringLiteral("/none/f.txt"), sync), Error);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.txt")});
        {
            AtomicTextWriter w(path, sync);
            for (int i = 0; i < 20000; ++i)
                w.write_line("0123456789");
            EXPECT_EQ(test::read_file(path), QByteArray("old")) << "the old file stays until the commit";
            w.commit();
        }
        EXPECT_EQ(QFileInfo(path).size(), 20000 * (10 + static_cast<qint64>(platform_line_separator().size())));
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.txt")});
    }
}

// Whole files both ways: a new one, one replacing an old file, one of many bytes;
// a folder that is missing fails and leaves nothing; no scratch file stays.
TEST(TextOutput, WholeFilesFlushedOrRenamedOnly)
{
    for (const FileSync sync : {FileSync::ToDisk, FileSync::RenameOnly}) {
        SCOPED_TRACE(sync == FileSync::ToDisk ? "flushed" : "renamed only");
        const QString dir = test::test_output_dir();
        const QString path = dir + QStringLiteral("/f.bin");
        write_file_atomic(path, std::string_view("new\0bytes", 9), sync);
        EXPECT_EQ(test::read_file(path), QByteArray("new\0bytes", 9));
        const std::string big(300000, 'z');
        write_file_atomic(path, big, sync);
        EXPECT_EQ(test::read_file(path), QByteArray::fromStdString(big));
        write_file_atomic(path, "old", sync);
        EXPECT_EQ(test::read_file(path), QByteArray("old"));
        EXPECT_THROW(write_file_atomic(dir + QStringLiteral("/none/f.bin"), "x", sync), Error);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.bin")});
    }
}

TEST(TextOutput, SameFileAndCopy)
{
    const QString dir = test::test_output_dir();
    const QString a = test::write_file(dir + QStringLiteral("/a.obj"), "abc");
    EXPECT_TRUE(same_file(a, dir + QStringLiteral("/./a.obj")));
    ASSERT_TRUE(QFile::link(a, dir + QStringLiteral("/link.obj")));
    EXPECT_TRUE(same_file(a, dir + QStringLiteral("/link.obj")));
    EXPECT_FALSE(same_file(a, dir + QStringLiteral("/b.obj")));
    EXPECT_FALSE(same_file(a, QString()));
    EXPECT_THROW(copy_file_with_metadata(a, dir + QStringLiteral("/link.obj")), Error);
    EXPECT_EQ(test::read_file(a), QByteArray("abc"));
    const QString b = test::write_file(dir + QStringLiteral("/b.obj"), "old");
    copy_file_with_metadata(a, b);
    EXPECT_EQ(test::read_file(b), QByteArray("abc"));
    EXPECT_THROW(copy_file_with_metadata(dir + QStringLiteral("/none.obj"), b), Error);
    EXPECT_EQ(test::read_file(b), QByteArray("abc"));
}

} // namespace
} // namespace zentile
