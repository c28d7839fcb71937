// The shader studio tab as a user meets it: two products with two groups each,
// edits through the panel, product switches, sync, removal, and a real document.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/geometry/viewport_model.h"
#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/temp_names.h"
#include "core/util/text.h"
#include "support/test_support.h"
#include "ui/common/dark_style.h"
#include "ui/studio/hdri_bar.h"
#include "ui/studio/layer_item_widget.h"
#include "ui/studio/shader_studio_export_host.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/common/prepared_images.h"
#include "ui/studio/standard_material_panel.h"
#include "ui/support/recording_studio_view.h"
#include "ui/support/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace zentile::test {
namespace {

Json group(const char *name)
{
    return Json{{"name", name},
                {"layers",
                 Json::array({Json{{"id", std::string("ink_") + name}, {"name", "i"}, {"type", "Color"}}})}};
}

RecordPtr product(const char *name, const char *g1, const char *g2)
{
    // The groups go into the record itself, since prepare() reads them back from the current
    // record.
    RecordPtr r = make_product_record(QString::fromUtf8(name), QString::fromUtf8(name), QString(), {});
    (*r)["shader_groups"] = Json::array({group(g1), group(g2)});
    return r;
}

// The system temporary folder moved into the test's output for its life, so that
// test processes running side by side never share the studio's files.
class PrivateTemp
{
public:
    // An unset variable and an empty one both read as an empty array, so a separate flag is needed
    // to put back the right state.
    PrivateTemp() : _old(qgetenv("TMPDIR")), _had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        const QString dir = test_output_dir() + QStringLiteral("/tmp");
        // The folder is created before the variable points at it, so whatever looks up the
        // temporary folder afterwards finds one that exists.
        QDir().mkpath(dir);
        qputenv("TMPDIR", dir.toUtf8());
    }
    ~PrivateTemp()
    {
        if (_had)
            qputenv("TMPDIR", _old);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray _old;
    bool _had;
};

struct Studio
{
    PrivateTemp temp;
    ProjectState state;
    FakeServices services;
    RecordingStudioView *view = new RecordingStudioView;
    std::unique_ptr<ShaderStudioWidget> w;

    Studio()
    {
        w = std::make_unique<ShaderStudioWidget>(state, services, view, nullptr);
        w->resize(1400, 900);
        w->show();
        // Simulated clicks, keys and isVisible() checks need a window that is really on screen.
        // This first show also triggers the load of the warehouse preset, so the recorded calls
        // are not empty when a test begins.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }

    // What the window's preparation does after a selection.
    void prepare() { w->set_groups(record_shader_groups(*w->current_record())); }

    void click_row(const char *key)
    {
        LayerItemWidget *r = w->row(QString::fromUtf8(key));
        ASSERT_NE(r, nullptr) << key;
        QTest::mouseClick(r->name_label(), Qt::LeftButton);
    }

    void pick_colour(QColor c)
    {
        w->material_panel()->color_btn()->set_chooser([c](QWidget *, const QColor &) { return c; });
        QTest::mouseClick(w->material_panel()->color_btn(), Qt::LeftButton);
    }

    void set_sync(bool on)
    {
        if (w->sync_box()->isChecked() != on)
            QTest::mouseClick(w->sync_box(), Qt::LeftButton, {}, QPoint(8, w->sync_box()->height() / 2));
        ASSERT_EQ(w->sync_box()->isChecked(), on);
    }

    void choose_product(int index)
    {
        w->active_asset_combo()->setFocus();
        while (w->active_asset_combo()->currentIndex() < index)
            QTest::keyClick(w->active_asset_combo(), Qt::Key_Down);
        while (w->active_asset_combo()->currentIndex() > index)
            QTest::keyClick(w->active_asset_combo(), Qt::Key_Up);
        prepare();
    }

    // Returns a reference into the live model, not a copy. Read it at once, because a product
    // switch or a new set of groups changes what lies behind it. The key must exist.
    const Json &entry(const char *key) { return *w->layers().entry(QString::fromUtf8(key)); }

    // Products A (Gold, Silver) and B (Gold, Matte), A prepared.
    std::pair<RecordPtr, RecordPtr> two_products()
    {
        RecordPtr a = product("A", "Gold", "Silver");
        RecordPtr b = product("B", "Gold", "Matte");
        state.set_products({a, b});
        prepare();
        return {a, b};
    }
};

TEST(ShaderStudioWidget, LayoutTextsAndRowsAfterPreparation)
{
    Studio s;
    // a view of the state's list, empty from the start
    s.state.set_products({});
    EXPECT_EQ(s.w->active_asset_combo()->itemText(0), QStringLiteral("No Products Found"));
    EXPECT_EQ(s.w->active_asset_combo()->currentText(), QStringLiteral("No Products Found"));
    EXPECT_EQ(s.w->current_asset_index(), -1);

    s.state.set_products({product("A", "Gold", "Silver")});
    EXPECT_EQ(s.w->active_asset_combo()->itemText(0), QStringLiteral("\U0001f4e6 A"));
    EXPECT_FALSE(s.w->material_panel()->isEnabled());
    s.prepare();
    EXPECT_EQ(s.w->layers().layers_order(), QString::fromUtf8("Silver Gold __base__").split(QLatin1Char(' ')));
    ASSERT_NE(s.w->row_container(QStringLiteral("Gold")), nullptr);
    EXPECT_EQ(s.w->row_container(QStringLiteral("Gold"))->objectName(), QStringLiteral("lc_Gold"));
    EXPECT_EQ(s.w->row(kBaseLayerId)->name(), QStringLiteral("Base Color (fond)"));
    // the base is selected and highlighted after a preparation
    EXPECT_EQ(s.w->selected_key(), kBaseLayerId);
    EXPECT_EQ(s.w->material_panel()->title()->text(), QStringLiteral("\u2726  __base__"));
    EXPECT_TRUE(s.w->row_container(kBaseLayerId)->styleSheet().contains(QStringLiteral("#162132")));
    EXPECT_FALSE(s.w->row_container(QStringLiteral("Gold"))->styleSheet().contains(QStringLiteral("#162132")));

    // the six maps reached the view in order
    const QStringList &calls = s.view->calls;
    ASSERT_GE(calls.size(), 4);
    EXPECT_TRUE(calls[calls.size() - 4].startsWith(QStringLiteral("update_texture:")));
    EXPECT_TRUE(calls.last().startsWith(QStringLiteral("set_advanced_textures:")));
    EXPECT_TRUE(s.view->albedo.endsWith(QStringLiteral("Zentile_ShaderStudio/albedo_1024.png")));
    EXPECT_EQ(read_image_file(s.view->emission).size(), QSize(1024, 1024));

    // ▲ on the second row moves it to the top; the model's own order stays
    QTest::mouseClick(s.w->row(QStringLiteral("Gold"))->btn_up(), Qt::LeftButton);
    EXPECT_EQ(s.w->layers().layers_order(), QString::fromUtf8("Gold Silver __base__").split(QLatin1Char(' ')));
    EXPECT_EQ(s.w->layers().layer_data().begin().key(), "Gold");

    s.w->grab().save(test_output_dir() + QStringLiteral("/studio.png"));
}

TEST(ShaderStudioWidget, EditsStayWithTheirProductWithSyncOff)
{
    Studio s;
    const auto [a, b] = s.two_products();
    s.set_sync(false);

    // The second layer row (Gold): colour and metallic.
    s.click_row("Gold");
    EXPECT_EQ(s.w->material_panel()->title()->text(), QStringLiteral("\u2726  Gold"));
    s.pick_colour(QColor(10, 20, 30));
    QTest::keyClick(s.w->material_panel()->metallic(), Qt::Key_End);
    EXPECT_EQ(s.entry("Gold")["diffuse"], Json::array({10, 20, 30}));
    EXPECT_EQ(s.entry("Gold")["metallic"], 1.0);
    EXPECT_EQ(s.w->row(QStringLiteral("Gold"))->badge(), badge_color(QColor(10, 20, 30), 1.0, 0.2));

    s.choose_product(1);
    EXPECT_EQ(s.w->current_record(), b);
    EXPECT_EQ((*a)["shader_materials"]["Gold"]["metallic"], 1.0);
    // B's Gold starts from the defaults, and the panel's store holds nothing of A
    EXPECT_EQ(s.entry("Gold")["diffuse"], Json::array({200, 200, 200}));
    EXPECT_EQ(s.entry("Gold")["metallic"], 0.0);
    EXPECT_FALSE(b->contains("shader_materials"));
    for (const auto &[key, v] : s.w->material_panel()->get_all_data())
        EXPECT_NE(v.diffuse, QColor(10, 20, 30)) << key.toStdString();
    s.click_row("Gold");
    EXPECT_EQ(s.w->material_panel()->metallic()->value(), 0);
    // an edit in B of another slider never carries A's values
    QTest::keyClick(s.w->material_panel()->roughness(), Qt::Key_End);
    EXPECT_EQ(s.entry("Gold")["metallic"], 0.0);
    EXPECT_EQ(s.entry("Gold")["diffuse"], Json::array({200, 200, 200}));

    s.choose_product(0);
    EXPECT_EQ(s.entry("Gold")["diffuse"], Json::array({10, 20, 30}));
    EXPECT_EQ(s.entry("Gold")["metallic"], 1.0);
    EXPECT_EQ((*b)["shader_materials"]["Gold"]["metallic"], 0.0);
    EXPECT_EQ((*b)["shader_materials"]["Gold"]["roughness"], 1.0);
    s.click_row("Gold");
    EXPECT_EQ(s.w->material_panel()->color_btn()->color(), QColor(10, 20, 30));
    EXPECT_EQ(s.w->material_panel()->metallic()->value(), 100);
}

TEST(ShaderStudioWidget, SyncCopiesAMaterialToTheOtherProductsByName)
{
    Studio s;
    const auto [a, b] = s.two_products();
    ASSERT_TRUE(s.w->sync_box()->isChecked());
    for (const char *key : {"Gold", "Silver", "__base__"}) {
        SCOPED_TRACE(key);
        s.click_row(key);
        s.pick_colour(QColor(90, 80, 70));
        QTest::keyClick(s.w->material_panel()->coating(), Qt::Key_End);
    }
    const Json &bm = (*b)["shader_materials"];
    EXPECT_TRUE(bm["Silver"]["group"].is_null());
    EXPECT_TRUE(bm["Silver"]["mask_path"].is_null());

    s.choose_product(1);
    // B's layers now match A's by name; Matte keeps the defaults, Silver has no row
    for (const char *key : {"Gold", "__base__"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(s.entry(key)["diffuse"], Json::array({90, 80, 70}));
        EXPECT_EQ(s.entry(key)["coating"], 1.0);
    }
    EXPECT_EQ(s.entry("Matte")["diffuse"], Json::array({200, 200, 200}));
    EXPECT_TRUE(s.w->layers().has(QStringLiteral("Silver")));
    EXPECT_EQ(s.w->row(QStringLiteral("Silver")), nullptr);
    EXPECT_EQ(s.w->row(QStringLiteral("Gold"))->badge(), badge_color(QColor(90, 80, 70), 0.0, 0.2));
}

TEST(ShaderStudioWidget, RemovingTheCurrentProductShowsTheNextOnesValues)
{
    Studio s;
    const auto [a, b] = s.two_products();
    s.set_sync(false);
    s.choose_product(1);
    s.click_row("Gold");
    s.pick_colour(QColor(1, 2, 3));
    s.choose_product(0);
    s.click_row("Gold");
    s.pick_colour(QColor(200, 0, 0));
    const Json b_before = (*b)["shader_materials"];

    // The window removes A and hands the studio the shorter list.
    s.state.set_products({b});
    EXPECT_EQ((*b)["shader_materials"], b_before);
    EXPECT_EQ(s.w->current_record(), b);
    EXPECT_EQ(s.w->active_asset_combo()->count(), 1);
    s.prepare();
    EXPECT_EQ(s.entry("Gold")["diffuse"], Json::array({1, 2, 3}));
    s.click_row("Gold");
    EXPECT_EQ(s.w->material_panel()->color_btn()->color(), QColor(1, 2, 3));
    // the next switch stores B's values into B
    s.w->on_asset_selected(0);
    EXPECT_EQ((*b)["shader_materials"]["Gold"]["diffuse"], Json::array({1, 2, 3}));
}

TEST(ShaderStudioWidget, MeshCopyPrefersUnwrapUvsAndCachesPlainData)
{
    Studio s;
    RecordPtr a = product("A", "Gold", "Silver");
    s.state.set_products({a});
    ViewportModel staging;
    staging.mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    staging.mesh.face_vertex_counts = {3};
    staging.mesh.face_vertex_indices = {0, 1, 2};
    staging.mesh.uvs = {{0, 0}, {1, 0}, {1, 1}};
    staging._unwrap_uvs = {{0.5, 0.5}, {0.6, 0.5}, {0.6, 0.6}};
    staging._unwrap_uv_indices = {0, 1, 2};
    staging.mesh_bounds = MeshBounds{{0, 0, 0}, {1, 1, 0}};
    s.w->set_mesh_from_viewer(&staging);
    EXPECT_EQ(s.view->mesh.uvs, staging._unwrap_uvs);
    EXPECT_EQ(s.view->mesh.uv_indices, staging._unwrap_uv_indices);
    EXPECT_EQ(s.view->staging, &staging);
    EXPECT_EQ(s.view->uv_source_mode, QStringLiteral("Original"));
    const auto mesh = record_mesh_data(*a);
    ASSERT_TRUE(mesh.has_value());
    EXPECT_EQ(mesh->uvs.size(), 3u);
    EXPECT_EQ(mesh->uvs[0][0], 0.5);
    EXPECT_EQ(stored_form(*a)["mesh_data"]["uv_indices"], Json::array({0, 1, 2}));
    EXPECT_TRUE(s.view->calls.contains(QStringLiteral("frame_scene")));

    // without box-unwrap UVs the current ones, and an empty index list is none
    staging._unwrap_uvs.clear();
    s.w->set_mesh_from_viewer(&staging);
    EXPECT_EQ(s.view->mesh.uvs, staging.mesh.uvs);
    EXPECT_TRUE(s.view->mesh.uv_indices.empty());
    EXPECT_TRUE(stored_form(*a)["mesh_data"]["uv_indices"].is_null());
}

TEST(ShaderStudioWidget, EnvironmentBarPresetsCustomLoadAndSliders)
{
    Studio s;
    // first show: the warehouse preset, whose file is absent here or present
    const QString status = s.w->status_label()->text();
    EXPECT_TRUE(status == QStringLiteral("HDRI File missing: warehouse.hdr. Please download assets.") ||
                status == QStringLiteral("Loaded HDRI: warehouse.hdr"))
        << status.toStdString();
    QTest::mouseClick(s.w->hdri_bar()->preset_buttons[4], Qt::LeftButton);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(s.w->hdri_bar()->preset_buttons[i]->isChecked(), i == 4) << i;
    EXPECT_TRUE(s.w->status_label()->text().contains(QStringLiteral("sky.hdr")));

    s.services.scripted.files.push_back(QStringLiteral("/x/studio_lights.exr"));
    s.view->hdri_answer = {false, QString(60, QLatin1Char('e'))};
    QTest::mouseClick(s.w->hdri_bar()->btn_load(), Qt::LeftButton);
    EXPECT_EQ(s.services.scripted.asked.last(),
              QStringLiteral("Charger HDRI | HDRI Files (*.hdr *.exr *.png *.jpg);;All Files (*)"));
    EXPECT_EQ(s.w->hdri_bar()->name_label()->text(), QStringLiteral("\u274c ") + QString(50, QLatin1Char('e')));
    EXPECT_TRUE(s.w->hdri_bar()->preset_buttons[4]->isChecked()) << "the failed file left the sky in use";
    s.services.scripted.files.push_back(QStringLiteral("/x/studio_lights.exr"));
    s.view->hdri_answer = {true, QString()};
    QTest::mouseClick(s.w->hdri_bar()->btn_load(), Qt::LeftButton);
    EXPECT_EQ(s.w->hdri_bar()->name_label()->text(), QStringLiteral("studio_lights.exr"));
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_FALSE(s.w->hdri_bar()->preset_buttons[i]->isChecked())
            << "the loaded file is in use, not preset " << i;

    // The wheel moves an environment slider only while it has the focus.
    for (QSlider *slider : {s.w->hdri_bar()->intensity_slider(), s.w->hdri_bar()->rotation_slider()}) {
        SCOPED_TRACE(slider == s.w->hdri_bar()->intensity_slider() ? "intensity" : "rotation");
        slider->setValue(100);
        const QPoint at = slider->rect().center();
        QWheelEvent turn(QPointF(at), QPointF(slider->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        ASSERT_FALSE(slider->hasFocus());
        QApplication::sendEvent(slider, &turn);
        EXPECT_EQ(slider->value(), 100);
        QApplication::setActiveWindow(s.w.get());
        slider->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return slider->hasFocus(); }, 1000));
        QApplication::sendEvent(slider, &turn);
        EXPECT_NE(slider->value(), 100);
        slider->clearFocus();
        slider->setValue(100);
    }

    QTest::keyClick(s.w->hdri_bar()->rotation_slider(), Qt::Key_End);
    EXPECT_EQ(s.view->rotation, 1.0);
    EXPECT_EQ(s.w->hdri_bar()->rotation_label()->text(), QStringLiteral("360\u00b0"));
    EXPECT_EQ(s.w->hdri_bar()->intensity_label()->text(), QStringLiteral("1.00"));

    s.w->res_combo()->setCurrentIndex(2);
    EXPECT_EQ(s.w->resolution(), 4096);
    QTest::mouseClick(s.w->smooth_normals_box(), Qt::LeftButton, {},
                      QPoint(8, s.w->smooth_normals_box()->height() / 2));
    EXPECT_TRUE(s.view->smooth_normals);
}

TEST(ShaderStudioWidget, WarehouseLoadsOnTheFirstShowOnlyAndPresetsReportInTheStatus)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("src/resources/hdri")));
    for (const char *f : {"warehouse.hdr", "parking.hdr"})
        write_file(root.filePath(QStringLiteral("src/resources/hdri/") + QString::fromUtf8(f)), "#?RADIANCE\n");
    const QByteArray old_root = qgetenv("ZENTILE_ROOT");
    qputenv("ZENTILE_ROOT", root.path().toUtf8());
    {
        Studio s;
        auto loads = [&] { return s.view->calls.filter(QStringLiteral("load_hdri:")); };
        ASSERT_EQ(loads().size(), 1);
        EXPECT_TRUE(loads()[0].endsWith(QStringLiteral("/src/resources/hdri/warehouse.hdr")));
        EXPECT_EQ(s.w->status_label()->text(), QStringLiteral("Loaded HDRI: warehouse.hdr"));
        s.w->hide();
        s.w->show();
        EXPECT_EQ(loads().size(), 1);

        s.view->hdri_answer = {false, QStringLiteral("bad header")};
        QTest::mouseClick(s.w->hdri_bar()->preset_buttons[1], Qt::LeftButton);
        EXPECT_EQ(s.w->status_label()->text(), QStringLiteral("HDRI Error: bad header"));
        EXPECT_TRUE(s.w->hdri_bar()->preset_buttons[1]->isChecked());
        EXPECT_FALSE(s.w->hdri_bar()->preset_buttons[2]->isChecked());
        QTest::mouseClick(s.w->hdri_bar()->preset_buttons[3], Qt::LeftButton);
        EXPECT_EQ(s.w->status_label()->text(),
                  QStringLiteral("HDRI File missing: night.hdr. Please download assets."));
        EXPECT_EQ(loads().size(), 2);
    }
    if (old_root.isEmpty())
        qunsetenv("ZENTILE_ROOT");
    else
        qputenv("ZENTILE_ROOT", old_root);
}

TEST(ShaderStudioWidget, SixMapsForARealDocumentDifferWhereTheMasksDiffer)
{
    ZT_SHARED_FIXTURE(ai, "pdf/beer_brand_label.ai");
    auto extractor = std::make_shared<AIExtractor>(ai);
    auto colors = std::make_shared<ColorExtractor>(extractor->doc);
    std::vector<std::pair<std::string, int>> inks;
    for (const auto &[key, bucket] : colors->get_colors())
        if (key != "Clipping Path / Invisible")
            inks.emplace_back(key, bucket.count);
    ASSERT_GE(inks.size(), 2u);
    std::sort(inks.begin(), inks.end(), [](const auto &x, const auto &y) { return x.second > y.second; });

    Studio s;
    RecordPtr p = make_product_record(QStringLiteral("P"), QStringLiteral("P"), QString(), {});
    auto ink_group = [](const char *name, const std::string &key) {
        return Json{{"name", name},
                    {"layers", Json::array({Json{{"id", key}, {"name", key}, {"type", "Color"}}})}};
    };
    (*p)["shader_groups"] = Json::array(
        {ink_group("First", inks[0].first), ink_group("Second", inks[1].first)});
    s.state.set_products({p});
    s.state.set_document(extractor, colors, QStringLiteral("inks.pdf"));
    s.w->set_context(1024);
    s.prepare();

    const QImage first = read_image_file(layer_mask_path(s.entry("First")));
    const QImage second = read_image_file(layer_mask_path(s.entry("Second")));
    ASSERT_EQ(first.size(), QSize(1366, 768));
    ASSERT_EQ(second.size(), QSize(1366, 768));
    EXPECT_NE(first, second);
    EXPECT_TRUE(layer_mask_path(s.entry("__base__"))
                    .endsWith(QStringLiteral("Zentile_PreviewMasks/base_color_crop.png")));

    s.click_row("Second");
    const qsizetype before = s.view->calls.size();
    QTest::keyClick(s.w->material_panel()->metallic(), Qt::Key_End);
    // the edit's refresh runs once the queued moves are handled
    EXPECT_EQ(s.view->calls.size(), before);
    QTRY_VERIFY(s.view->calls.size() > before);
    const QString dir = shader_studio_dir();
    for (const char *name : {"albedo", "metallic", "roughness", "reflection", "coating", "emission"})
        EXPECT_EQ(
            read_image_file(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("_1024.png")).size(),
            QSize(1024, 1024))
            << name;
    const QImage metallic = read_image_file(dir + QStringLiteral("/metallic_1024.png"));
    const QImage second_at = resize_lanczos(to_grey(second), QSize(1024, 1024));
    int covered = 0;
    int bare = 0;
    for (int y = 0; y < 1024; y += 4)
        for (int x = 0; x < 1024; x += 4) {
            const int m = second_at.constScanLine(y)[x];
            const int v = metallic.constScanLine(y)[x];
            if (m == 255) {
                ++covered;
                EXPECT_EQ(v, 255) << x << "," << y;
            } else if (m == 0) {
                ++bare;
                EXPECT_EQ(v, 0) << x << "," << y;
            }
        }
    EXPECT_GT(covered, 0);
    EXPECT_GT(bare, 0);
    // as on the window's dark tab pane
    s.w->setStyleSheet(QString::fromUtf8(DARK_STYLE));
    QPalette dark = s.w->palette();
    dark.setColor(QPalette::Window, QColor(0x1a, 0x1a, 0x1a));
    s.w->setPalette(dark);
    s.w->setAutoFillBackground(true);
    s.w->grab().save(test_output_dir() + QStringLiteral("/studio_real.png"));
}

} // namespace
} // namespace zentile::test

namespace zentile::test {
namespace {

TEST(ShaderStudioExportHost, ALayerDeletedAndMadeAgainKeepsNothingOfItsPastValues)
{
    Studio s;
    const auto [a, b] = s.two_products();
    s.set_sync(false);
    s.click_row("Gold");
    QTest::keyClick(s.w->material_panel()->metallic(), Qt::Key_End);
    s.pick_colour(QColor(10, 20, 30));
    ASSERT_EQ(s.entry("Gold")["metallic"], 1.0);

    // the group goes, and a new one of the same name comes, in the mask designer
    (*a)["shader_groups"] = Json::array({(*a)["shader_groups"][1]});
    s.prepare();
    ASSERT_EQ(s.w->row(QStringLiteral("Gold")), nullptr);
    (*a)["shader_groups"].push_back(group("Gold"));
    s.prepare();
    ASSERT_NE(s.w->row(QStringLiteral("Gold")), nullptr);
    s.click_row("Gold");
    EXPECT_EQ(s.w->material_panel()->metallic()->value(), 0) << "the studio shows defaults";

    // the export and the saved materials show what the studio shows
    ShaderStudioExportHost host(*s.w);
    const Json layers = host.live_layers();
    EXPECT_EQ(layers["Gold"]["metallic"], 0.0);
    EXPECT_EQ(layers["Gold"]["diffuse"], Json::array({200, 200, 200}));
    s.w->store_current_materials();
    EXPECT_EQ((*a)["shader_materials"]["Gold"]["metallic"], 0.0);
    EXPECT_EQ((*a)["shader_materials"]["Gold"]["diffuse"], Json::array({200, 200, 200}));
    for (const auto &[key, v] : s.w->material_panel()->get_all_data())
        EXPECT_NE(v.diffuse, QColor(10, 20, 30)) << key.toStdString();
}

TEST(ShaderStudioExportHost, LendsTheLiveLayersMeshContextAndWidgets)
{
    Studio s;
    const auto [a, b] = s.two_products();
    s.set_sync(false);
    s.click_row("Gold");
    s.pick_colour(QColor(5, 6, 7));
    ShaderStudioExportHost host(*s.w);
    const Json layers = host.live_layers();
    EXPECT_EQ(layers["Gold"]["diffuse"], Json::array({5, 6, 7}));
    EXPECT_TRUE(layers.contains("__base__"));
    EXPECT_EQ(host.current_asset_index(), 0);
    EXPECT_TRUE(host.live_mesh().points.empty());

    ViewportModel staging;
    staging.mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    staging.mesh.face_vertex_counts = {3};
    staging.mesh.face_vertex_indices = {0, 1, 2};
    staging.mesh.uvs = {{0, 0}, {1, 0}, {0, 1}};
    staging._unwrap_uvs = {{0.2f, 0.2f}, {0.3f, 0.2f}, {0.2f, 0.3f}};
    s.w->set_mesh_from_viewer(&staging);
    EXPECT_EQ(host.live_mesh().uvs, MeshData::from(s.view->mesh).uvs);
    EXPECT_EQ(host.live_mesh().uvs[1][0], double(0.3f));

    s.w->set_context(1024, QStringLiteral("/p"));
    s.state.set_roi(NormRect{0.1, 0.2, 0.3, 0.4});
    ASSERT_TRUE(host.studio_roi().has_value());
    EXPECT_EQ(host.studio_roi()->h, 0.4); // the state's ROI as it is now
    s.state.set_roi(std::nullopt);
    EXPECT_FALSE(host.studio_roi().has_value());
    s.state.set_roi(NormRect{0.1, 0.2, 0.3, 0.4});
    EXPECT_EQ(host.project_folder(), QStringLiteral("/p"));
    s.w->res_combo()->setCurrentIndex(1);
    EXPECT_EQ(host.export_resolution(), 2048);

    host.set_export_enabled(false);
    EXPECT_FALSE(s.w->btn_export_universal()->isEnabled());
    host.set_export_progress(40);
    EXPECT_TRUE(s.w->progress_bar()->isVisible());
    EXPECT_EQ(s.w->progress_bar()->value(), 40);
    host.set_export_progress(std::nullopt);
    EXPECT_FALSE(s.w->progress_bar()->isVisible());
    host.set_studio_status(QStringLiteral("Exporting..."));
    EXPECT_EQ(s.w->status_label()->text(), QStringLiteral("Exporting..."));

    QSignalSpy export_clicked(s.w.get(), &ShaderStudioWidget::universal_export_requested);
    QSignalSpy dcc_clicked(s.w.get(), &ShaderStudioWidget::send_dcc_requested);
    host.set_export_enabled(true);
    QTest::mouseClick(s.w->btn_export_universal(), Qt::LeftButton);
    QTest::mouseClick(s.w->btn_c4d(), Qt::LeftButton);
    EXPECT_EQ(export_clicked.count(), 1);
    ASSERT_EQ(dcc_clicked.count(), 1);
    EXPECT_EQ(dcc_clicked.at(0).at(0).toString(), QStringLiteral("c4d"));
}

} // namespace
} // namespace zentile::test

namespace zentile::test {
namespace {

TEST(ShaderStudioWidget, StagingViewportMeshReachesTheViewAndTheRecord)
{
    ViewportModel staging;
    staging.create_default_cube();
    ASSERT_FALSE(staging.mesh.points.empty());
    staging._unwrap_uvs.assign(staging.mesh.uvs.size(), Uv2f{0.25f, 0.75f});

    Studio s;
    RecordPtr p = product("P", "Gold", "Silver");
    s.state.set_products({p});
    s.w->set_mesh_from_viewer(&staging);
    EXPECT_EQ(s.view->mesh.points, staging.mesh.points);
    EXPECT_EQ(s.view->mesh.face_vertex_indices, staging.mesh.face_vertex_indices);
    ASSERT_EQ(s.view->mesh.uvs.size(), staging._unwrap_uvs.size());
    EXPECT_EQ(s.view->mesh.uvs[0][0], 0.25);
    ASSERT_TRUE(s.w->staging_mesh());
    EXPECT_EQ(s.w->staging_mesh()->uvs, staging.mesh.uvs);
    const auto cached = record_mesh_data(*p);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->points.size(), staging.mesh.points.size());
    EXPECT_EQ(cached->points[0][0], double(staging.mesh.points[0][0]));
}

} // namespace
} // namespace zentile::test

namespace zentile::test {
namespace {

// The albedo handed to the view at a mesh sync (the last preview's) is read on a
// worker when it was not read ahead, and handed once read; a newer albedo handed
// meanwhile is not replaced by it.
TEST(ShaderStudioWidget, AlbedoNotReadAheadIsReadOffTheGuiThreadAndANewerOneWins)
{
    ViewportModel staging;
    staging.create_default_cube();
    Studio s;
    s.state.set_products({product("P", "Gold", "Silver")});
    s.prepare();
    const QString albedo = s.w->last_albedo_path();
    ASSERT_TRUE(albedo.endsWith(QStringLiteral("albedo_1024.png")));
    const auto albedo_calls = [&] { return s.view->calls.filter(QStringLiteral("update_texture:")).size(); };
    const auto rewrite = [&](QColor c) {
        QImage img(16 + c.red() % 7, 16, QImage::Format_RGB888);
        img.fill(c);
        ASSERT_TRUE(img.save(albedo, "PNG"));
    };

    // read ahead by the preview: handed at once
    s.view->calls.clear();
    s.w->set_mesh_from_viewer(&staging);
    EXPECT_EQ(albedo_calls(), 1);

    // written again since: handed once read, the read kept for the view's upload
    rewrite(Qt::red);
    s.view->calls.clear();
    s.w->set_mesh_from_viewer(&staging);
    EXPECT_EQ(albedo_calls(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return albedo_calls() == 1; }, 5000));
    EXPECT_EQ(s.view->albedo, albedo);
    EXPECT_TRUE(has_prepared(albedo, PreparedKind::Rgba));

    // a preview handed meanwhile is the one that stays
    rewrite(Qt::blue);
    s.view->calls.clear();
    s.w->set_mesh_from_viewer(&staging);
    s.prepare();
    // (the read may end while the preview is composed, and is handed before it)
    const int after_preview = albedo_calls();
    EXPECT_GE(after_preview, 1);
    EXPECT_LE(after_preview, 2);
    QTest::qWait(300);
    EXPECT_EQ(albedo_calls(), after_preview);
}

} // namespace
} // namespace zentile::test
