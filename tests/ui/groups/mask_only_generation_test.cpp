// "Generate Textures mask only" clicked on a project with a loaded document.

#include "ui/groups/mask_only_generation.h"

#include "ui/common/pane_links.h"
#include "ui/groups/group_preview.h"

#include "core/project/product_record.h"
#include "core/raster/image_files.h"
#include "core/util/log.h"

#include "../support/scripted_dialogs.h"
#include "group_documents.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zentile;
using namespace zentile::test;

namespace {

class MaskOnlyButton : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test_output_dir();
        // the group tree shows a group with an entry: the button comes back on
        auto *row = new QTreeWidgetItem(&tree, {QStringLiteral("Red")});
        new QTreeWidgetItem(row, {QStringLiteral("• Red")});
        QObject::connect(&button, &QPushButton::clicked, [this] { generation.on_generate_clicked(); });
        button.setText(QStringLiteral("Generate Textures mask only"));
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
        folder = root + QStringLiteral("/My Project");
    }

    void add_products()
    {
        RecordList products;
        auto a = make_product_record(QStringLiteral("BOTTLE"), QStringLiteral("Bottle"), {}, {});
        (*a)["shader_groups"] = Json::array({group_record("Red", Json::array({ink_entry(kRedInk)})),
                                             group_record("Noir", Json::array({ink_entry(kBlackInk)}))});
        auto b = make_product_record(QStringLiteral("CAN"), QStringLiteral("Can"), {}, {});
        (*b)["projection_params"] = Json{{"type", "Cylindrical"}};
        (*b)["roi"] = Json::array({0.0, 0.0, 0.5, 1.0});
        (*b)["shader_groups"] = Json::array({group_record("Gold Foil", Json::array({ink_entry(kRedInk)}))});
        products = {a, b};
        state.set_products(products);
        state.set_active_index(0);
        // The group tree shows the active product's groups.
        state.load_shader_groups((*a)["shader_groups"]);
    }

    void click() { QTest::mouseClick(&button, Qt::LeftButton); }

    // The project tab, the studio and the staging tab as the generation sees them.
    struct Tabs : ProjectFolders, StudioSettings, StagingTarget
    {
        explicit Tabs(MaskOnlyButton *t) : test(t) {}
        MaskOnlyButton *test;
        QString project_name() const override { return QStringLiteral("My Project"); }
        QString storage_folder() const override { return test->root; }
        QString project_folder() const override { return test->folder; }
        int resolution() const override { return 256; }
        void select_resolution(int) override {}
        void set_generate_enabled(bool on) override { test->button.setEnabled(on); }
        QString projection_type() const override { return QStringLiteral("Planar"); }
        void upload_texture(const QString &) override {}
    };

    QString root;
    QString folder;
    ProjectState state;
    FakeServices services;
    QPushButton button;
    QTreeWidget tree;
    Tabs tabs{this};
    GroupPreview preview{state, services, &tree, &tabs, nullptr, &tabs};
    MaskOnlyGeneration generation{state, services, tabs, tabs, tabs, preview};
};

} // namespace

TEST_F(MaskOnlyButton, WritesEveryProductsTexturesAndOpensTheFolder)
{
    load_into(state, build_label_pdf(root + QStringLiteral("/label.pdf")));
    add_products();
    // The working state of the active product is stored into it first.
    state.set_roi(NormRect{0.0, 0.0, 1.0, 1.0});
    // A second click arriving while it runs is ignored.
    int during = 0;
    QTimer::singleShot(0, &button, [&] {
        during = generation.running() ? 1 : -1;
        EXPECT_FALSE(button.isEnabled());
        generation.on_generate_clicked();
    });
    click();

    const QString textures = folder + QStringLiteral("/Textures");
    EXPECT_EQ(during, 1);
    EXPECT_EQ(services.status(), QStringLiteral("Done! Files exported to: ") + textures);
    EXPECT_EQ(services.opened_folders, QStringList{textures});
    EXPECT_EQ(services.progress.front(), std::optional<int>(0));
    EXPECT_EQ(services.progress.back(), std::nullopt);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(record_roi(*state.products()[0]), (std::array<double, 4>{0.0, 0.0, 1.0, 1.0}));

    EXPECT_EQ(QDir(textures + QStringLiteral("/Bottle")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("Noir_mask.png"), QStringLiteral("Red_mask.png"),
                           QStringLiteral("base_color.png")}));
    EXPECT_EQ(QDir(textures + QStringLiteral("/Can")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("Gold_Foil_mask.png"), QStringLiteral("base_color.png")}));
    // Bottle: 256 across the 200-point page at 92 dpi gives 256 x 128; the Can's half
    // page at 184 dpi gives 256 x 256, widened to 804.
    struct Case
    {
        const char *file;
        QSize size;
    };
    const Case cases[] = {
        {"/Bottle/base_color.png", QSize(256, 128)},  {"/Bottle/Red_mask.png", QSize(256, 128)},
        {"/Bottle/Noir_mask.png", QSize(256, 128)},   {"/Can/base_color.png", QSize(804, 256)},
        {"/Can/Gold_Foil_mask.png", QSize(804, 256)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = textures + QString::fromLatin1(c.file);
        EXPECT_GT(QFileInfo(path).size(), 0);
        EXPECT_EQ(read_image_file(path).size(), c.size);
    }
}

TEST_F(MaskOnlyButton, WithoutADocumentNothingHappens)
{
    add_products();
    click();
    EXPECT_EQ(services.status(), QStringLiteral("Error: No file loaded."));
    EXPECT_TRUE(services.opened_folders.isEmpty());
    EXPECT_TRUE(services.progress.empty());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(MaskOnlyButton, AProjectFolderThatCannotBeMadeEndsBeforeTheProgressBar)
{
    load_into(state, build_label_pdf(root + QStringLiteral("/label.pdf")));
    add_products();
    // A file where the project folder should be.
    write_file(folder, "not a folder");
    std::vector<std::string> console;
    set_log_sink([&](const std::string &line) { console.push_back(line); });
    click();
    set_log_sink({});
    EXPECT_TRUE(services.progress.empty());
    EXPECT_TRUE(services.opened_folders.isEmpty());
    ASSERT_FALSE(console.empty());
    EXPECT_NE(console.back().find("Textures"), std::string::npos);
}

TEST_F(MaskOnlyButton, AProductFolderThatCannotBeWrittenReportsAndStillOpensTextures)
{
    load_into(state, build_label_pdf(root + QStringLiteral("/label.pdf")));
    add_products();
    const QString textures = folder + QStringLiteral("/Textures");
    // The second product's folder is taken by a file.
    write_file(textures + QStringLiteral("/Can"), "not a folder");
    click();
    EXPECT_EQ(services.status(), QStringLiteral("Export encountered an error. Check logs."));
    ASSERT_FALSE(services.debug_lines.isEmpty());
    EXPECT_TRUE(
        services.debug_lines.last().startsWith(QStringLiteral("Failed to export: cannot create the folder")));
    // the failure's type is named as written in the code, not as the compiler encodes it
    EXPECT_TRUE(services.debug_lines.last().endsWith(QStringLiteral("\nzentile::Error in on_generate_clicked")))
        << services.debug_lines.last().toStdString();
    EXPECT_EQ(services.progress.back(), std::nullopt);
    EXPECT_EQ(services.opened_folders, QStringList{textures});
    // The first product's files are there, whole; nothing half-written anywhere.
    for (const char *f : {"/Bottle/base_color.png", "/Bottle/Red_mask.png", "/Bottle/Noir_mask.png"})
        EXPECT_FALSE(read_image_file(textures + QString::fromLatin1(f)).isNull()) << f;
    EXPECT_EQ(QDir(textures + QStringLiteral("/Bottle")).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(MaskOnlyButton, AnEmptyProductListWritesTheWorkingGroupsIntoTextures)
{
    load_into(state, build_label_pdf(root + QStringLiteral("/label.pdf")));
    state.load_shader_groups(Json::array({group_record("Gold-Foil", Json::array({ink_entry(kRedInk)})),
                                          group_record("Gold Foil", Json::array({ink_entry(kBlackInk)}))}));
    click();
    const QString textures = folder + QStringLiteral("/Textures");
    EXPECT_EQ(QDir(textures).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("Gold_Foil_mask.png"), QStringLiteral("base_color.png")}));
    // The later group's mask wins: the black ink, not the red one.
    const QImage mask = read_image_file(textures + QStringLiteral("/Gold_Foil_mask.png"));
    EXPECT_EQ(qRed(mask.pixel(int(180 / 200.0 * mask.width()), int(20 / 100.0 * mask.height()))), 255);
    EXPECT_EQ(qRed(mask.pixel(int(40 / 200.0 * mask.width()), int(60 / 100.0 * mask.height()))), 0);
}
