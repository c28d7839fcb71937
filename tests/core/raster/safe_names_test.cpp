#include "core/raster/safe_names.h"

#include <gtest/gtest.h>

using namespace zentile;

TEST(SafeNames, EachRuleOnAccentsEmojiSeparatorsAndBlanks)
{
    struct Case
    {
        const char *input; // UTF-8
        const char *folder;
        const char *alnum;
        const char *texture;
        const char *exported;
    };
    const Case cases[] = {
        {"Café Noir", "Café Noir", "Café_Noir", "Caf__Noir", "Caf__Noir"},
        {"  My Project!  ", "My Project_", "__My_Project___", "__My_Project___", "__My_Project___"},
        {"Bière🍺Label", "Bière_Label", "Bière_Label", "Bi_re_Label", "Bi_re_Label"},
        {"a/b\\c:d", "a_b_c_d", "a_b_c_d", "a_b_c_d", "a_b_c_d"},
        {"front-label_2", "front-label_2", "front_label_2", "front_label_2", "front-label_2"},
        {"   ", "", "___", "___", "___"},
        {"\tTab\n", "_Tab_", "_Tab_", "_Tab_", "_Tab_"},
        {"日本 ٣", "日本 ٣", "日本_٣", "____", "____"},
        {"", "", "", "", ""},
    };
    for (const Case &c : cases) {
        const QString in = QString::fromUtf8(c.input);
        SCOPED_TRACE(c.input);
        EXPECT_EQ(folder_safe_name(in), QString::fromUtf8(c.folder));
        EXPECT_EQ(alnum_safe_name(in), QString::fromUtf8(c.alnum));
        EXPECT_EQ(texture_safe_name(in), QString::fromUtf8(c.texture));
        EXPECT_EQ(export_safe_name(in), QString::fromUtf8(c.exported));
    }
    EXPECT_EQ(project_folder_name(QStringLiteral("   ")), QStringLiteral("Untitled_Project"));
    EXPECT_EQ(project_folder_name(QStringLiteral("!")), QStringLiteral("_"));
    EXPECT_EQ(project_folder_name(QStringLiteral(" Box ")), QStringLiteral("Box"));
}

TEST(SafeNames, ExportSafeNamesAreCutToTheirLongestForm)
{
    struct Case
    {
        QString input;
        QString exported;
    };
    const QString n100(kExportSafeNameMax, QLatin1Char('N'));
    const Case cases[] = {
        {QString(kExportSafeNameMax, QLatin1Char('N')), n100},
        {QString(256, QLatin1Char('N')), n100},
        // emoji count once, as one "_", before the cut
        {QString(kExportSafeNameMax - 1, QLatin1Char('N')) + QString::fromUtf8("ðºðº"),
         QString(kExportSafeNameMax - 1, QLatin1Char('N')) + QLatin1Char('_')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(export_safe_name(c.input), c.exported) << c.input.size();
    EXPECT_LT(QString(n100 + QStringLiteral("_999")).toUtf8().size(), 255);
}

TEST(SafeNames, GroupNamesMatchByNormalisedForm)
{
    struct Case
    {
        const char *name;
        const char *normalised;
    };
    const Case cases[] = {{"Label Front", "label_front"},
                          {"  label_front\t", "label_front"},
                          {"Café", "caf_"},
                          {"Cap🍺2", "cap_2"},
                          {"İx", "i_x"},
                          {"", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(normalised_group_name(QString::fromUtf8(c.name)), QString::fromUtf8(c.normalised)) << c.name;
    EXPECT_TRUE(group_names_match(QStringLiteral("Label Front"), QStringLiteral("label_front")));
    EXPECT_TRUE(group_names_match(QStringLiteral("A-B"), QStringLiteral("a b")));
    EXPECT_FALSE(group_names_match(QStringLiteral("Label"), QStringLiteral("Labels")));
}
