#include "core/project/project_file.h"

#include "core/project/product_record.h"
#include "core/util/text.h"

#include "../../support/test_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zentile;
using test::local_time;

TEST(ProjectFile, IsoTimestampLeavesOutAZeroFraction)
{
    EXPECT_EQ(iso_timestamp(local_time(2026, 3, 4, 5, 6, 7, 0)), QStringLiteral("2026-03-04T05:06:07"));
    EXPECT_EQ(iso_timestamp(local_time(2026, 3, 4, 5, 6, 7, 5)), QStringLiteral("2026-03-04T05:06:07.000005"));
    EXPECT_EQ(iso_timestamp(local_time(2026, 12, 31, 23, 59, 59, 999999), ' '),
              QStringLiteral("2026-12-31 23:59:59.999999"));
}

TEST(ProjectFile, GoldenProjectJson)
{
    RecordList assets;
    assets.push_back(make_product_record(QStringLiteral("CAF_"), QStringLiteral("Caf\u00E9"),
                                         QStringLiteral("/m/\U0001F37E.obj"), {QStringLiteral("body")}));
    (*assets[0])["roi"] = Json::array({0.25, 1e-05, 1.0, 0.5});
    const Json j = project_json(QStringLiteral("Caf\u00E9"), QStringLiteral("/d/label.ai"), assets,
                                QStringLiteral("2026-03-04T05:06:07.000005"));
    const QString dir = test::test_output_dir();
    ASSERT_TRUE(write_project_json(dir, j));
    const QByteArray expected = R"({
    "name": "Caf\u00e9",
    "pdf_path": "/d/label.ai",
    "assets": [
        {
            "id": "CAF_",
            "name": "Caf\u00e9",
            "obj_path": "/m/\ud83c\udf7e.obj",
            "all_groups": [
                "body"
            ],
            "selected_groups": [
                "body"
            ],
            "roi": [
                0.25,
                1e-05,
                1.0,
                0.5
            ]
        }
    ],
    "created_at": "2026-03-04T05:06:07.000005"
})";
    EXPECT_EQ(test::read_file(dir + QStringLiteral("/project.json")), expected);
}

TEST(ProjectFile, UnwritableFolderLeavesNoFileAndSaysWhy)
{
    const QString dir = test::test_output_dir() + QStringLiteral("/missing/sub");
    QString error;
    EXPECT_FALSE(write_project_json(dir, Json::object(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/project.json")));
}
