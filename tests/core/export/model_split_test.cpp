// The export's group names and the product records' group list read a model's
// "o"/"g" lines by one whitespace rule.

#include "core/export/model_split.h"

#include "core/usd/file_groups.h"

#include "../../support/test_support.h"

#include <gtest/gtest.h>

using namespace zentile;

TEST(ModelSplit, GroupNamesSplitLikeTheRecordsGroupList)
{
    const QByteArray obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\n"
                           "g Cap\xc2\xa0Lid\nf 1 2 3\n"
                           "o Body\xe3\x80\x80"
                           "extra\nf 1 2 3\n"
                           "g \xc3\x89tiquette\tfront\nf 1 2 3\n";
    const QString dir = test::test_output_dir();
    const QString path = test::write_file(dir + QStringLiteral("/split_words.obj"), obj);
    const QStringList names = model_group_names(path);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Cap"), QStringLiteral("Body"), QStringLiteral("\u00C9tiquette")}));
    QStringList from_records;
    for (const std::string &n : get_3d_file_groups(path))
        from_records << QString::fromStdString(n);
    EXPECT_EQ(names, from_records);

    // The filtered copy keeps the faces of the group so named.
    const QString out = dir + QStringLiteral("/split_words_filtered.obj");
    write_filtered_obj(path, out, {QStringLiteral("Body")});
    const std::string text = test::read_text(out);
    int faces = 0;
    for (size_t at = text.find("f 1 2 3"); at != std::string::npos; at = text.find("f 1 2 3", at + 1))
        ++faces;
    EXPECT_EQ(faces, 1);
}

// "mtllib" names a file beside the model: none of the split files keeps it, in any
// spacing, while "usemtl" and a word merely starting with "mtllib" stay.
TEST(ModelSplit, MaterialLibrariesAreLeftOut)
{
    const QByteArray obj = "mtllib a.mtl\n"
                           "v 0 0 0\nv 1 0 0\nv 1 1 0\n"
                           "  mtllib\tb.mtl c.mtl\n"
                           "g Label\nusemtl paper\nf 1 2 3\n"
                           "mtllibrary x\n"
                           "g Cap\nusemtl metal\nf 1 3 2\n";
    const QString dir = test::test_output_dir();
    const QString path = test::write_file(dir + QStringLiteral("/libs.obj"), obj);
    const auto lines = [](const QString &file) {
        QStringList out;
        for (const QString &l : QString::fromStdString(test::read_text(file)).split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty())
                out << l.trimmed();
        return out;
    };

    const QString label = dir + QStringLiteral("/libs_label.obj");
    write_filtered_obj(path, label, {QStringLiteral("Label")});
    EXPECT_EQ(lines(label),
              (QStringList{QStringLiteral("v 0 0 0"), QStringLiteral("v 1 0 0"), QStringLiteral("v 1 1 0"),
                           QStringLiteral("g Label"), QStringLiteral("usemtl paper"), QStringLiteral("f 1 2 3"),
                           QStringLiteral("mtllibrary x"), QStringLiteral("g Cap"),
                           QStringLiteral("usemtl metal")}));

    const QString extras = dir + QStringLiteral("/libs_extras.obj");
    write_extras_obj(path, extras, {QStringLiteral("Cap")});
    const QStringList extra_lines = lines(extras);
    for (const QString &l : extra_lines)
        EXPECT_FALSE(l.startsWith(QStringLiteral("mtllib ")) || l.startsWith(QStringLiteral("mtllib\t")))
            << l.toStdString();
    EXPECT_TRUE(extra_lines.contains(QStringLiteral("usemtl metal")));
    EXPECT_TRUE(extra_lines.contains(QStringLiteral("f 1 3 2")));

    // The rewrite in place: the model's own lines less its libraries; a file without
    // any is not touched.
    const QString copy = test::write_file(dir + QStringLiteral("/libs_copy.obj"), obj);
    EXPECT_TRUE(drop_material_libraries(copy));
    QStringList want = lines(path);
    want.removeAll(QStringLiteral("mtllib a.mtl"));
    want.removeAll(QStringLiteral("mtllib\tb.mtl c.mtl"));
    EXPECT_EQ(lines(copy), want);
    const QByteArray clean = test::read_file(copy);
    EXPECT_FALSE(drop_material_libraries(copy));
    EXPECT_EQ(test::read_file(copy), clean);
}
