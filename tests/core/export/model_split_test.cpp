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
                           "o Body\xe3\x80\x80" "extra\nf 1 2 3\n"
                           "g \xc3\x89tiquette\tfront\nf 1 2 3\n";
    const QString dir = test::test_output_dir();
    const QString path = test::write_file(dir + QStringLiteral("/split_words.obj"), obj);
    const QStringList names = model_group_names(path);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Cap"), QStringLiteral("Body"), QStringLiteral("\u00C9tiquette")}));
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
