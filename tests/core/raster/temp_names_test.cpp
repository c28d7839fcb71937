#include "core/raster/temp_names.h"

#include "core/util/paths.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zentile;

TEST(TempNames, Md5OfUtf8Key)
{
    EXPECT_EQ(md5_hex(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(md5_hex(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(temp_mask_name(QStringLiteral("pbr_"), QStringLiteral("abc")),
              QStringLiteral("pbr_900150983cd24fb0d6963f7d28e17f72.png"));
    // UTF-8 bytes, not UTF-16: "é" is C3 A9.
    EXPECT_EQ(md5_hex(QString::fromUtf8("é")), md5_hex(QString::fromUtf8("\xC3\xA9")));
    EXPECT_NE(md5_hex(QString::fromUtf8("é")), md5_hex(QStringLiteral("e")));
}

TEST(TempNames, BatchKeys)
{
    const QStringList ids{QStringLiteral("elem_2"), QStringLiteral("elem_10"), QStringLiteral("elem_1")};
    const QStringList reordered{QStringLiteral("elem_10"), QStringLiteral("elem_1"), QStringLiteral("elem_2")};
    EXPECT_EQ(batch_key_sorted(ids), QStringLiteral("BATCH_elem_1_elem_10_elem_2"));
    EXPECT_EQ(batch_key_sorted(ids), batch_key_sorted(reordered));
    EXPECT_EQ(batch_key_in_order(ids), QStringLiteral("elem_2elem_10elem_1"));
    EXPECT_NE(batch_key_in_order(ids), batch_key_in_order(reordered));
    EXPECT_EQ(batch_key_sorted({}), QStringLiteral("BATCH_"));
    // Code-point order: U+FF21 sorts before U+1F600 (UTF-16 units would reverse them).
    const QString wide = QString::fromUtf8("\xEF\xBC\xA1");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(batch_key_sorted({emoji, wide}), QStringLiteral("BATCH_") + wide + QStringLiteral("_") + emoji);
}

TEST(TempNames, MemberKeysAndFolders)
{
    EXPECT_EQ(member_key(Json(3)), QStringLiteral("3"));
    EXPECT_EQ(member_key(Json("group_3")), QStringLiteral("group_3"));
    EXPECT_EQ(member_key(Json("Fill (0.10,0.20,0.30)")), QStringLiteral("Fill (0.10,0.20,0.30)"));
    EXPECT_EQ(export_tmp_masks_dir(QStringLiteral("/x/out")), QStringLiteral("/x/out/.tmp_masks"));
    for (const QString &dir : {preview_dir(), preview_masks_dir(), shader_studio_dir()}) {
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
        EXPECT_EQ(QFileInfo(dir).absolutePath(), QFileInfo(private_temp_dir()).absoluteFilePath());
    }
    EXPECT_TRUE(preview_dir().endsWith(QStringLiteral("/Zentile_Preview")));
    EXPECT_TRUE(preview_masks_dir().endsWith(QStringLiteral("/Zentile_PreviewMasks")));
}
