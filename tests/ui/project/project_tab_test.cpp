#include "project_window_fixture.h"
#include "../support/frame_widgets.h"

#include "core/masks/member_cache.h"
#include "core/pdf/pdf_document.h"
#include "core/project/product_record.h"
#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "ui/canvas/interactive_label.h"
#include "ui/main_window/frame_rules.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>

namespace zentile::test {
namespace {

using ProjectTabTest = ProjectWindowTest;

TEST_F(ProjectTabTest, StartCreatesProjectJsonAndLoadsOnTheWorker)
{
    const QString pdf = make_pdf(QStringLiteral("label.pdf"));
    const QString obj = make_obj(QStringLiteral("bottle.obj"));
    set_up_project(QStringLiteral("Caf\u00E9 \U0001F37E"), pdf, obj, QStringLiteral("Bottle \U0001F37E"));
    EXPECT_EQ(dialogs->prefills, QStringList{QStringLiteral("BOTTLE")});
    ASSERT_EQ(window->app().state().products().size(), 1u);
    EXPECT_EQ(record_text(*window->app().state().products()[0], "id"), QStringLiteral("BOTTLE__"));
    EXPECT_TRUE(tab->obj_panel()->isVisible());
    EXPECT_EQ(tab->obj_group_list()->count(), 2);
    EXPECT_EQ(tab->obj_preview()->loaded_path(), obj);
    EXPECT_TRUE(tab->obj_preview()->preview_only());
    // The preview viewport holds the chosen model itself.
    EXPECT_EQ(tab->obj_preview()->mesh.points.size(), 3u);
    EXPECT_EQ(tab->obj_preview()->mesh.face_vertex_counts, (std::vector<std::int32_t>{3}));

    StatusRecorder status(window.get());
    click(tab->btn_start());
    ASSERT_TRUE(wait_load_end());
    status.note();

    // The status line went through every step of the load.
    const QStringList expected_steps = {
        QStringLiteral("Project 'Caf\u00E9 \U0001F37E' initialized. Loading AI file..."),
        QStringLiteral("[10%] Analyzing Layers..."),
        QStringLiteral("[50%] Analyzing Spot Colors..."),
        QStringLiteral("Ready"),
    };
    qsizetype at = 0;
    for (const QString &step : expected_steps) {
        at = status.texts.indexOf(step, at);
        EXPECT_GE(at, 0) << "missing step " << u8(step) << " in "
                         << u8(status.texts.join(QStringLiteral(" / ")));
    }
    ASSERT_TRUE(window->app().state().colors());
    // The load ends by switching to its first product, which prepares the studio (the
    // "Loaded." line of a load without products is checked with the document load).
    EXPECT_EQ(status_line(*window)->text(), QStringLiteral("Ready"));
    // One red fill and one cut line: two inks of one element each.
    ASSERT_EQ(window->mask_designer()->source_pane()->color_list()->count(), 2);
    EXPECT_EQ(window->mask_designer()->source_pane()->color_list()->item(0)->text(),
              QStringLiteral("Fill (1.00,0.00,0.00) (1 items)"));
    EXPECT_EQ(window->mask_designer()->source_pane()->color_list()->item(1)->text(),
              QStringLiteral("ZT_CUT (1 items)"));
    EXPECT_EQ(window->mask_designer()->source_pane()->color_list()->item(1)->data(Qt::UserRole).toString(),
              QStringLiteral("ZT_CUT"));
    // The cut line across the page at y = 50 of 100 gives a rectangle of zero height.
    ASSERT_EQ(window->mask_designer()->workspace()->preview_label()->snap_lines.size(), 1u);
    EXPECT_EQ(window->mask_designer()->workspace()->preview_label()->snap_lines[0],
              QRectF(0.05, 0.5, 0.9, 0.0));
    EXPECT_EQ(window->mask_designer()->construction()->group_preview_label()->snap_lines,
              window->mask_designer()->workspace()->preview_label()->snap_lines);
    EXPECT_EQ(window->main_tabs()->currentIndex(), TAB_MASK_DESIGNER);
    EXPECT_FALSE(progress_line(*window)->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(window->app().loader()->just_started_project());

    // base_preview.png: page 0 at 150 dpi with alpha, shown on the canvas.
    const QString png = private_temp_dir() + QStringLiteral("/Zentile_Preview/base_preview.png");
    EXPECT_TRUE(png.startsWith(dir + QStringLiteral("/tmp/zentile-")));
    // no worker's part file stays behind: the preview, and the staging texture's page
    // render of the product without groups
    EXPECT_EQ(QDir(QFileInfo(png).path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("base_preview.png"), QStringLiteral("base_preview_stage.png")}));
    const QImage base(png);
    ASSERT_FALSE(base.isNull()) << u8(png);
    EXPECT_EQ(base.size(), QSize(417, 209));
    EXPECT_TRUE(base.hasAlphaChannel());
    EXPECT_EQ(window->mask_designer()->workspace()->preview_label()->pixmap().size(), base.size());

    // The product selectors were filled and the first model reached staging and studio.
    EXPECT_EQ(window->mask_designer()->target_pane()->active_asset_combo()->count(), 1);
    EXPECT_EQ(window->mask_designer()->target_pane()->active_asset_combo()->itemText(0),
              QStringLiteral("📦 Bottle \U0001F37E"));
    EXPECT_EQ(window->staging_tab()->viewer()->loaded_path(), obj);
    EXPECT_EQ(window->shader_studio()->obj_path(), obj);

    // project.json, golden apart from its creation time.
    const QString folder = dir + QStringLiteral("/projects/Caf\u00E9 _");
    QString text = QString::fromUtf8(read_file(folder + QStringLiteral("/project.json")));
    const QRegularExpression created(
        QStringLiteral("\"created_at\": \"(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?)\""));
    const auto m = created.match(text);
    ASSERT_TRUE(m.hasMatch()) << u8(text);
    text.replace(m.captured(1), QStringLiteral("<time>"));
    const QString golden = QStringLiteral(R"({
    "name": "Caf\u00e9 \ud83c\udf7e",
    "pdf_path": "%1",
    "assets": [
        {
            "id": "BOTTLE__",
            "name": "Bottle \ud83c\udf7e",
            "obj_path": "%2",
            "all_groups": [
                "Body",
                "Label"
            ],
            "selected_groups": [
                "Body",
                "Label"
            ]
        }
    ],
    "created_at": "<time>"
})")
                               .arg(pdf, obj);
    EXPECT_EQ(text, golden);
}

TEST_F(ProjectTabAlone, StartChecksItsInputsInOrder)
{
    const QString pdf = make_pdf(QStringLiteral("label.pdf"));
    struct Step
    {
        const char *name;
        std::function<void()> prepare;
        QString status;
        QString box;
        bool whole = true; // else the status starts with it
    };
    const Step steps[] = {
        {"blank name",
         [&] { tab->proj_name_edit()->setText(QStringLiteral("  \u00A0 ")); },
         QStringLiteral("⚠️ Please provide a project name."),
         {}},
        {"no source", [&] { tab->proj_name_edit()->setText(QStringLiteral("P")); },
         QStringLiteral("⚠️ Sélectionnez d'abord un fichier AI/PDF."),
         QStringLiteral("Missing AI / PDF File | ⚠️ Please select an AI / PDF source file before "
                        "opening.")},
        {"source gone",
         [&] {
             dialogs->files.push_back(dir + QStringLiteral("/gone.pdf"));
             click(tab->btn_pick_pdf());
         },
         QStringLiteral("⚠️ Sélectionnez d'abord un fichier AI/PDF."),
         QStringLiteral("Missing AI / PDF File | ⚠️ Please select an AI / PDF source file before "
                        "opening.")},
        {"no product",
         [&] {
             dialogs->files.push_back(pdf);
             click(tab->btn_pick_pdf());
         },
         QStringLiteral("⚠️ Ajoutez d'abord un modèle 3D."),
         QStringLiteral("Missing 3D Product | ⚠️ Please add at least one 3D Product before "
                        "opening the project.")},
        {"source not a PDF",
         [&] {
             add_product(make_obj(QStringLiteral("a.obj")), QStringLiteral("A"));
             dialogs->files.push_back(
                 write_file(dir + QStringLiteral("/native.ai"), "%!PS-Adobe-3.0\n%%EOF\n"));
             click(tab->btn_pick_pdf());
         },
         QStringLiteral("❌ Cannot open \"native.ai\": it is not a readable PDF or PDF-compatible .ai file (the "
                        "file is not a PDF)."),
         {},
         false},
    };
    QSignalSpy loads(tab, &ProjectTab::load_requested);
    QSignalSpy starts(tab, &ProjectTab::project_started);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        dialogs->messages.clear();
        s.prepare();
        if (!s.whole) {
            EXPECT_TRUE(services.status().startsWith(s.status)) << "on choosing: " << u8(services.status());
        }
        click(tab->btn_start());
        if (s.whole) {
            EXPECT_EQ(services.status(), s.status);
        } else {
            EXPECT_TRUE(services.status().startsWith(s.status)) << u8(services.status());
        }
        EXPECT_EQ(dialogs->messages, s.box.isEmpty() ? QStringList() : QStringList{s.box});
        EXPECT_EQ(loads.count(), 0) << "no load asked for";
        EXPECT_EQ(starts.count(), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(tab->storage_folder()));
}

TEST_F(ProjectStart, SecondStartForTheLoadedSourceOnlySwitches)
{
    const QString pdf = make_pdf(QStringLiteral("label.pdf"));
    set_up_project(QStringLiteral("Same"), pdf, make_obj(QStringLiteral("a.obj")), QStringLiteral("A"));
    click(tab->btn_start());
    ASSERT_TRUE(wait_load_end());
    const QString json = dir + QStringLiteral("/projects/Same/project.json");
    ASSERT_TRUE(QFile::remove(json));
    const auto loaded = state.colors();

    frame->tabs.setCurrentIndex(TAB_PROJECT);
    click(tab->btn_start());
    EXPECT_EQ(services.status(), QStringLiteral("Resumed active project session (Skipped reload)."));
    EXPECT_EQ(frame->tabs.currentIndex(), TAB_MASK_DESIGNER);
    EXPECT_EQ(loader->load_worker(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(json));
    EXPECT_EQ(state.colors(), loaded);
}

TEST_F(ProjectTabTest, CorruptDocumentFailsAndLeavesThePreviousOneUsable)
{
    const QString good = make_pdf(QStringLiteral("good.pdf"));
    const QString bad = write_file(dir + QStringLiteral("/bad.pdf"), "%PDF-1.4\nthis is not a document\n");
    set_up_project(QStringLiteral("Fail"), good, make_obj(QStringLiteral("a.obj")), QStringLiteral("A"));
    click(tab->btn_start());
    ASSERT_TRUE(wait_load_end());
    const auto extractor = window->app().state().extractor();
    const auto colors = window->app().state().colors();
    const int inks = window->mask_designer()->source_pane()->color_list()->count();
    ASSERT_TRUE(colors);

    window->main_tabs()->setCurrentIndex(TAB_PROJECT);
    dialogs->files.push_back(bad);
    click(tab->btn_pick_pdf());
    const QString json = dir + QStringLiteral("/projects/Fail/project.json");
    const QByteArray written = read_file(json);
    ASSERT_FALSE(written.isEmpty());
    const QString not_opened = QStringLiteral("❌ Cannot open \"bad.pdf\": it is not a readable PDF");
    EXPECT_TRUE(status_line(*window)->text().startsWith(not_opened)) << "reported when chosen";
    // The start stops before it writes anything; a load (as a session starts it)
    // fails on the worker. Each twice: the failed file really loads again.
    struct Way
    {
        const char *name;
        std::function<void()> go;
        bool loads;
        QString status;
    };
    const Way ways[] = {
        {"start", [&] { click(tab->btn_start()); }, false, not_opened},
        {"load", [&] { window->app().loader()->load_pdf(bad); }, true, QStringLiteral("Error: ")},
    };
    for (int attempt = 0; attempt < 4; ++attempt) {
        const Way &way = ways[attempt / 2];
        SCOPED_TRACE(std::string(way.name) + (attempt % 2 ? " again" : ""));
        way.go();
        EXPECT_EQ(window->app().loader()->load_worker() != nullptr, way.loads);
        ASSERT_TRUE(wait_load_end());
        EXPECT_TRUE(status_line(*window)->text().startsWith(way.status)) << u8(status_line(*window)->text());
        EXPECT_EQ(read_file(json), written) << "project.json rewritten for a source that does not open";
        EXPECT_FALSE(progress_line(*window)->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(window->app().loader()->just_started_project());
        EXPECT_EQ(file_path_label(*window)->text(), good);
        EXPECT_EQ(window->main_tabs()->currentIndex(), TAB_PROJECT);
        // The earlier document stays loaded.
        EXPECT_EQ(window->app().state().extractor(), extractor);
        EXPECT_EQ(window->app().state().colors(), colors);
        EXPECT_EQ(window->mask_designer()->source_pane()->color_list()->count(), inks);
    }

    // The good document again: it is the loaded one, so the start only switches.
    dialogs->files.push_back(good);
    click(tab->btn_pick_pdf());
    click(tab->btn_start());
    EXPECT_EQ(status_line(*window)->text(), QStringLiteral("Resumed active project session (Skipped reload)."));
}

TEST_F(ProjectTabTest, ALoadStartedDuringALoadSupersedesItWithoutDestroyingIt)
{
    const QString a = make_pdf(QStringLiteral("a.pdf"));
    const QString b = make_pdf(QStringLiteral("b.pdf"));
    window->app().loader()->load_pdf(a);
    window->app().loader()->load_pdf(b);
    window->app().loader()->load_pdf(a);
    window->app().loader()->load_pdf(b);
    ASSERT_TRUE(wait_load_end());
    // Let every superseded worker end too.
    QTest::qWait(200);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(file_path_label(*window)->text(), b);
    EXPECT_EQ(window->app().state().loaded_path(), b);
    EXPECT_TRUE(status_line(*window)->text().startsWith(QStringLiteral("Loaded. Found ")));
    EXPECT_EQ(window->main_tabs()->currentIndex(), TAB_PROJECT);
    // The superseded workers left no files in the preview folder.
    EXPECT_EQ(QDir(private_temp_dir() + QStringLiteral("/Zentile_Preview")).entryList(QDir::Files),
              QStringList{QStringLiteral("base_preview.png")});
    // Closing the window while a load runs waits for its thread.
    window->app().loader()->load_pdf(a);
    window.reset();
}

// A load empties the preview folder at once; the files it held go in the background.
TEST_F(ProjectTabTest, ALoadEmptiesThePreviewFolderAtOnce)
{
    const QString a = make_pdf(QStringLiteral("a.pdf"));
    const QString preview = private_temp_dir() + QStringLiteral("/Zentile_Preview");
    QDir().mkpath(preview);
    for (int i = 0; i < 300; ++i)
        write_file(preview + QStringLiteral("/color_%1.png").arg(i), "old member");
    window->app().loader()->load_pdf(a);
    EXPECT_TRUE(QDir(preview).exists());
    EXPECT_TRUE(QDir(preview).entryList(QDir::Files).isEmpty()) << "emptied before the worker runs";
    ASSERT_TRUE(wait_load_end());
    EXPECT_EQ(QDir(preview).entryList(QDir::Files), QStringList{QStringLiteral("base_preview.png")});
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return QDir(private_temp_dir())
                .entryList({QStringLiteral("Zentile_Preview.old-*")}, QDir::Dirs | QDir::NoDotAndDotDot)
                .isEmpty();
        },
        10000))
        << "the old files were deleted";
}

// A load drops the member files still queued for the documents open before it: none
// lands in the emptied preview folder afterwards.
TEST_F(ProjectTabTest, ALoadDropsTheMemberFilesQueuedBeforeIt)
{
    const QString a = make_pdf(QStringLiteral("a.pdf"));
    const std::shared_ptr<PdfDocument> before(PdfDocument::open_file(a));
    const std::shared_ptr<MemberCache> cache = member_cache_of(before);
    const QString preview = private_temp_dir() + QStringLiteral("/Zentile_Preview");
    QDir().mkpath(preview);
    QImage ink(QSize(8, 8), QImage::Format_Grayscale8);
    ink.fill(200);
    {
        const std::shared_ptr<void> composing = cache->hold_files();
        cache->write_file("ink|stale", PlacedImage{ink, QPoint(0, 0), ink.size()},
                          preview + QStringLiteral("/color_stale.png"));
        window->app().loader()->load_pdf(a);
    }
    cache->wait_files();
    ASSERT_TRUE(wait_load_end());
    EXPECT_EQ(QDir(preview).entryList(QDir::Files), QStringList{QStringLiteral("base_preview.png")});
}

TEST_F(ProjectTabAlone, FolderPreviewAndNamePrefillWorkOnCodePoints)
{
    struct Case
    {
        const char *name;
        QString typed;
        QString shown;
    };
    const Case cases[] = {
        {"separators", QStringLiteral("A/B*C"), QStringLiteral("A_B_C")},
        {"emoji is one character", QStringLiteral("Bottle \U0001F37E"), QStringLiteral("Bottle _")},
        {"blanks trimmed", QStringLiteral("  x  "), QStringLiteral("x")},
        {"only blanks", QStringLiteral("   "), QStringLiteral("…")},
        {"empty", QString(), QStringLiteral("…")},
        {"other scripts kept", QStringLiteral("stra\u00DFe \u0436"), QStringLiteral("stra\u00DFe \u0436")},
    };
    dialogs->folders.push_back(dir + QStringLiteral("/base"));
    click(tab->btn_change_base());
    EXPECT_EQ(tab->proj_base_lbl()->text(), dir + QStringLiteral("/base"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tab->proj_name_edit()->setText(c.typed);
        EXPECT_EQ(tab->proj_fullpath_lbl()->text(), QStringLiteral("→  ") + dir + QStringLiteral("/base") +
                                                        QDir::separator() + c.shown + QStringLiteral("/"));
    }
    // Cancelling the folder dialog changes nothing.
    click(tab->btn_change_base());
    EXPECT_EQ(tab->storage_folder(), dir + QStringLiteral("/base"));

    // A 41-code-point file name is cut to 40 without splitting the emoji at 40.
    const QString long_name = QString(39, QLatin1Char('n')) + QStringLiteral("\U0001F37Ez");
    const QString pdf = make_pdf(long_name + QStringLiteral(".label.pdf"));
    tab->proj_name_edit()->clear();
    dialogs->files.push_back(pdf);
    click(tab->btn_pick_pdf());
    EXPECT_EQ(tab->proj_name_edit()->text(), QString(39, QLatin1Char('n')) + QStringLiteral("\U0001F37E"));
    EXPECT_EQ(tab->pdf_path_lbl()->text(), QFileInfo(pdf).fileName());
    EXPECT_EQ(tab->pdf_path_lbl()->toolTip(), pdf);
    EXPECT_FALSE(tab->pdf_preview_lbl()->pixmap().isNull());

    // A name already typed stays; a source that cannot be rendered shows "Preview N/A".
    tab->proj_name_edit()->setText(QStringLiteral("Kept"));
    dialogs->files.push_back(write_file(dir + QStringLiteral("/broken.ai"), "not a pdf"));
    click(tab->btn_pick_pdf());
    EXPECT_EQ(tab->proj_name_edit()->text(), QStringLiteral("Kept"));
    EXPECT_EQ(tab->pdf_preview_lbl()->text(), QStringLiteral("Preview N/A"));
    EXPECT_EQ(tab->source_path(), dir + QStringLiteral("/broken.ai"));
}

TEST_F(ProjectTabAlone, AddingProductsGivesIdsByCodePointAndUniqueOnes)
{
    const QString obj = make_obj(QStringLiteral("stra\u00DFe.obj"));
    add_product(obj, QStringLiteral("  stra\u00DFe  "));
    add_product(obj, QStringLiteral("STRASSE"));
    add_product(obj, QStringLiteral("   ")); // blank: nothing added
    dialogs->files.push_back(obj);           // name dialog cancelled
    click(tab->btn_add_asset());
    click(tab->btn_add_asset()); // file dialog cancelled
    EXPECT_EQ(dialogs->prefills.front(), QStringLiteral("STRASSE"));
    ASSERT_EQ(state.products().size(), 2u);
    EXPECT_EQ(record_text(*state.products()[0], "id"), QStringLiteral("STRASSE"));
    EXPECT_EQ(record_text(*state.products()[0], "name"), QStringLiteral("stra\u00DFe"));
    EXPECT_EQ(record_text(*state.products()[1], "id"), QStringLiteral("STRASSE_2"));
    ASSERT_EQ(tab->asset_list_widget()->count(), 2);
    EXPECT_EQ(tab->asset_list_widget()->item(0)->text(), QStringLiteral("📦 stra\u00DFe"));
    EXPECT_EQ(tab->asset_list_widget()->item(0)->toolTip(), obj);
    EXPECT_EQ(tab->asset_list_widget()->currentRow(), 1);
    EXPECT_TRUE(dialogs->asked.contains(
        QStringLiteral("Choose 3D File | 3D Files (*.obj *.usd *.usda *.usdc *.fbx *.glb *.gltf)")));
}

TEST_F(ProjectTabAlone, ProductListSitsOnTheLeftOfItsCard)
{
    QWidget *card = tab->btn_info_products()->parentWidget();
    ASSERT_NE(card, nullptr);
    const int title_x = tab->btn_info_products()->mapTo(card, QPoint(0, 0)).x();
    const int list_x = tab->asset_list_widget()->mapTo(card, QPoint(0, 0)).x();
    // The list starts at the card's content margin, not in the middle of the card.
    EXPECT_LT(list_x, card->width() / 4);
    EXPECT_LT(list_x, title_x);
}

TEST_F(ProjectTabTest, GroupChecksStoreTheSelectionAndReachCurrentTabs)
{
    const QString pdf = make_pdf(QStringLiteral("label.pdf"));
    const QString a = make_obj(QStringLiteral("a.obj"));
    const QString b = make_obj(QStringLiteral("b.obj"));
    set_up_project(QStringLiteral("Groups"), pdf, a, QStringLiteral("A"));
    add_product(b, QStringLiteral("B"));
    click(tab->btn_start());
    ASSERT_TRUE(wait_load_end());
    ASSERT_EQ(window->staging_tab()->current_asset_index(), 0);

    // Product B is not current in the staging tab or the studio: only its record changes.
    tab->asset_list_widget()->setCurrentRow(1);
    tab->obj_group_list()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(record_text_list(*window->app().state().products()[1], "selected_groups"),
              QStringList{QStringLiteral("Label")});
    EXPECT_EQ(tab->obj_preview()->loaded_groups(), QStringList{QStringLiteral("Label")});
    EXPECT_EQ(window->staging_tab()->viewer()->loaded_path(), a);

    // Product A is current: unchecking all stores [] and reloads the staging model.
    tab->asset_list_widget()->setCurrentRow(0);
    tab->obj_group_list()->item(0)->setCheckState(Qt::Unchecked);
    tab->obj_group_list()->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ((*window->app().state().products()[0])["selected_groups"], Json::array());
    EXPECT_EQ(window->staging_tab()->viewer()->loaded_path(), a);
    EXPECT_TRUE(window->staging_tab()->viewer()->loaded_groups().isEmpty());
    EXPECT_TRUE(window->shader_studio()->obj_groups().isEmpty());

    // Showing a product again checks exactly its selected groups.
    tab->asset_list_widget()->setCurrentRow(1);
    EXPECT_EQ(tab->obj_group_list()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(tab->obj_group_list()->item(1)->checkState(), Qt::Checked);
}

TEST_F(ProjectTabTest, RemovingAProductKeepsEverySelectorOnTheRightRecord)
{
    const QString pdf = make_pdf(QStringLiteral("label.pdf"));
    set_up_project(QStringLiteral("Remove"), pdf, make_obj(QStringLiteral("a.obj")), QStringLiteral("A"));
    add_product(make_obj(QStringLiteral("b.obj")), QStringLiteral("B"));
    add_product(make_obj(QStringLiteral("c.obj")), QStringLiteral("C"));
    const RecordList before = window->app().state().products();

    // Before any load the selectors already show the one list.
    tab->asset_list_widget()->setCurrentRow(2);
    click(tab->btn_remove_asset());
    ASSERT_EQ(window->app().state().products().size(), 2u);
    EXPECT_EQ(window->mask_designer()->target_pane()->active_asset_combo()->count(), 2);
    EXPECT_EQ(window->staging_tab()->active_asset_combo()->count(), 2);
    add_product(make_obj(QStringLiteral("c.obj")), QStringLiteral("C"));

    click(tab->btn_start());
    ASSERT_TRUE(wait_load_end());
    ASSERT_EQ(window->mask_designer()->target_pane()->active_asset_combo()->count(), 3);

    tab->asset_list_widget()->setCurrentRow(0);
    click(tab->btn_remove_asset());
    ASSERT_EQ(window->app().state().products().size(), 2u);
    EXPECT_EQ(window->app().state().products()[0], before[1]); // shared, not copied
    EXPECT_EQ(tab->asset_list_widget()->count(), 2);
    EXPECT_EQ(window->mask_designer()->target_pane()->active_asset_combo()->count(), 2);
    EXPECT_EQ(window->mask_designer()->target_pane()->active_asset_combo()->itemText(0), QStringLiteral("📦 B"));
    EXPECT_EQ(window->staging_tab()->current_asset_index(), 0);
    EXPECT_EQ(window->shader_studio()->current_record(), window->app().state().products()[0]);
    EXPECT_EQ(window->staging_tab()->active_asset_combo()->itemText(0), QStringLiteral("📦 B"));

    // Removing the rest empties every selector and hides the group panel.
    click(tab->btn_remove_asset());
    click(tab->btn_remove_asset());
    EXPECT_TRUE(window->app().state().products().empty());
    EXPECT_FALSE(tab->obj_panel()->isVisible());
    EXPECT_EQ(window->mask_designer()->target_pane()->active_asset_combo()->count(), 0);
    EXPECT_EQ(window->shader_studio()->current_asset_index(), -1);
    EXPECT_EQ(window->staging_tab()->current_asset_index(), -1);
    click(tab->btn_remove_asset()); // no current row: nothing happens
}

TEST_F(ProjectTabAlone, FolderThatCannotBeMadeIsReported)
{
    const QString pdf = make_pdf(QStringLiteral("label.pdf"));
    const QString blocker = write_file(dir + QStringLiteral("/file_in_the_way"), "x");
    set_up_project(QStringLiteral("P"), pdf, make_obj(QStringLiteral("a.obj")), QStringLiteral("A"));
    tab->set_storage_folder(blocker);
    QSignalSpy loads(tab, &ProjectTab::load_requested);
    QSignalSpy starts(tab, &ProjectTab::project_started);
    click(tab->btn_start());
    EXPECT_EQ(services.status(),
              QStringLiteral("❌ Could not create project folder: ") + blocker + QStringLiteral("/P"));
    EXPECT_EQ(loads.count(), 0) << "no load asked for";
    EXPECT_EQ(starts.count(), 0) << "nothing marked as started";
}

TEST_F(ProjectStart, ProjectJsonThatCannotBeWrittenDoesNotStopTheLoad)
{
    const QString pdf = make_pdf(QStringLiteral("label.pdf"));
    set_up_project(QStringLiteral("Meta"), pdf, make_obj(QStringLiteral("a.obj")), QStringLiteral("A"));
    // a folder where the file should be: the write fails, the old entry stays
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/projects/Meta/project.json/keep")));
    QStringList lines;
    set_log_sink([&](const std::string &line) { lines << QString::fromStdString(line); });
    click(tab->btn_start());
    set_log_sink({});
    EXPECT_EQ(lines.filter(QStringLiteral("Failed to save project metadata: ")).size(), 1)
        << u8(lines.join(QStringLiteral(" / ")));
    EXPECT_EQ(services.status(), QStringLiteral("Project 'Meta' initialized. Loading AI file..."));
    ASSERT_TRUE(wait_load_end());
    EXPECT_TRUE(state.colors());
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/projects/Meta/project.json/keep")).isDir());
}

TEST_F(ProjectTabAlone, InfoDialogsShowTheirCardAndThePicture)
{
    qputenv("ZENTILE_ROOT",
            QFile::encodeName(QDir(QStringLiteral(ZENTILE_RESOURCES_DIR "/../..")).absolutePath()));
    QStringList shown;
    tab->set_info_dialog_runner([&](QDialog &d) {
        shown << d.windowTitle() + QStringLiteral(" | ") +
                     d.findChild<QLabel *>(QStringLiteral("infoHeading"))->text();
        EXPECT_GE(d.minimumWidth(), 420);
        const auto *picture = d.findChild<QLabel *>(QStringLiteral("infoPicture"));
        if (d.findChild<QLabel *>(QStringLiteral("infoHeading"))->text().contains(QStringLiteral("SOURCE"))) {
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->pixmap().width(), 380);
            EXPECT_TRUE(d.findChild<QLabel *>(QStringLiteral("infoText"))
                            ->text()
                            .contains(QStringLiteral("☑ Create a PDF Compatible File")));
        } else {
            EXPECT_EQ(picture, nullptr);
        }
    });
    click(tab->btn_info_source());
    click(tab->btn_info_products());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("ⓘ  Info | ⓘ  AI SOURCE / PDF"),
                                  QStringLiteral("ⓘ  Info | ⓘ  3D ASSETS / PRODUCTS")}));
}

} // namespace
} // namespace zentile::test
