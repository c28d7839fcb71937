// The staging tab shown under Xvfb with a project of fixture models: each product
// keeps its own projection, controls write the records, the box unwrap runs with
// the project's multi-ROIs, and removing a product leaves the tab on the right one.

#include "../../support/test_support.h"
#include "../support/scripted_dialogs.h"
#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/raster/raster_rules.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "core/geometry/viewport_model.h"
#include "ui/staging/staging_widget.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <memory>

namespace zentile::test {
namespace {

RecordPtr product(const char *name, const QString &obj)
{
    auto r = std::make_shared<Record>(Record::object());
    (*r)["id"] = name;
    (*r)["name"] = name;
    (*r)["obj_path"] = obj.toStdString();
    (*r)["all_groups"] = Json::array();
    (*r)["selected_groups"] = Json::array();
    return r;
}

class StagingTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto b = shared_fixture(QStringLiteral("obj/shop_bottle.obj"));
        const auto c = shared_fixture(QStringLiteral("obj/milk_carton.obj"));
        if (!b || !c)
            GTEST_SKIP() << "shared fixtures absent (../shared/fixtures/obj), skipped";
        bottle = *b;
        carton = *c;
        tab = std::make_unique<StagingWidget>(state, services);
        tab->resize(1200, 700);
        tab->show();
        if (!QTest::qWaitForWindowExposed(tab.get()) || !tab->viewer()->isValid())
            GTEST_SKIP() << "no OpenGL context on this display, skipped";
    }

    const Record &params_of(const RecordPtr &p) { return (*p)["projection_params"]; }

    QString bottle, carton;
    ProjectState state;
    FakeServices services;
    std::unique_ptr<StagingWidget> tab;
};

TEST_F(StagingTabTest, EachProductKeepsItsOwnProjection)
{
    const RecordPtr a = product("A", bottle);
    const RecordPtr b = product("B", carton);
    const RecordPtr twin = product("A2", bottle); // shares A's model
    state.set_products({a, b, twin});
    ASSERT_EQ(tab->active_asset_combo()->count(), 3);
    EXPECT_EQ(tab->active_asset_combo()->itemText(0), QStringLiteral("\U0001F4E6 A"));
    // A product without a record gets the viewport's reset record.
    EXPECT_EQ(params_of(a)["type"], "Planar");
    EXPECT_EQ(tab->viewer()->loaded_path(), bottle);

    tab->combo_proj_type()->setCurrentText(QStringLiteral("Cylindrical"));
    EXPECT_EQ(tab->combo_axis()->currentText(), QStringLiteral("+Y"));
    tab->adv_proj_group()->setChecked(true);
    tab->spin_rotation()->setValue(30.0);
    tab->spin_off_x()->setValue(0.25);
    const Record &pa = params_of(a);
    ASSERT_TRUE(pa.is_object());
    std::vector<std::string> keys;
    for (auto it = pa.begin(); it != pa.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "axis", "scale_u", "scale_v", "rotation", "offset_x",
                                              "offset_y"}));
    EXPECT_EQ(pa["type"], "Cylindrical");
    EXPECT_EQ(pa["axis"], "+Y");
    EXPECT_TRUE(pa["rotation"].is_number_float());
    EXPECT_EQ(pa["rotation"].get<double>(), 30.0);
    EXPECT_EQ(pa["offset_x"].get<double>(), 0.25);
    EXPECT_EQ((*a)["uv_source_mode"], "Custom");
    // The product with the same model got a copy; the other did not.
    EXPECT_EQ(params_of(twin), pa);
    EXPECT_FALSE(b->contains("projection_params"));

    // Locked scales: one change writes both.
    tab->active_asset_combo()->setCurrentIndex(1);
    EXPECT_EQ(tab->viewer()->loaded_path(), carton);
    EXPECT_EQ(tab->combo_proj_type()->currentText(), QStringLiteral("Planar"));
    tab->spin_scale_u()->setValue(2.0);
    EXPECT_EQ(params_of(b)["scale_u"].get<double>(), 2.0);
    EXPECT_EQ(params_of(b)["scale_v"].get<double>(), 2.0);
    EXPECT_EQ(params_of(a)["scale_u"], pa["scale_u"]);

    // Back on A: its own record returns in the controls and the viewport.
    tab->active_asset_combo()->setCurrentIndex(0);
    EXPECT_EQ(tab->combo_proj_type()->currentText(), QStringLiteral("Cylindrical"));
    EXPECT_EQ(tab->spin_rotation()->value(), 30.0);
    EXPECT_EQ(tab->spin_off_x()->value(), 0.25);
    EXPECT_EQ(tab->viewer()->last_projection_params["type"], "Cylindrical");
    EXPECT_EQ(tab->viewer()->uv_source_mode, "Custom");

    // Reset changes the current product only, not the one sharing its model.
    const Record twin_before = params_of(twin);
    QTest::mouseClick(tab->btn_reset(), Qt::LeftButton);
    EXPECT_EQ(params_of(a)["type"], "Planar");
    EXPECT_EQ(params_of(a)["rotation"].get<double>(), 0.0);
    EXPECT_EQ(params_of(twin), twin_before);
    EXPECT_EQ(tab->combo_proj_type()->currentText(), QStringLiteral("Planar"));

    // Original UVs are stored in the current product only.
    tab->radio_uv_original()->click();
    EXPECT_TRUE(tab->radio_uv_original()->isChecked());
    EXPECT_FALSE(tab->radio_uv_custom()->isChecked());
    EXPECT_EQ((*a)["uv_source_mode"], "Original");
    EXPECT_EQ((*twin)["uv_source_mode"], "Custom");
    EXPECT_FALSE(tab->proj_group()->isEnabled());
    EXPECT_EQ(tab->viewer()->uv_source_mode, "Original");
    tab->grab().save(test_output_dir() + QStringLiteral("/staging_tab.png"));
}

TEST_F(StagingTabTest, BoxUnwrapWithThreeRoisLoadsUnwrapUvs)
{
    const RecordPtr a = product("Carton", carton);
    state.set_multi_rois({{0.05, 0.1, 0.25, 0.5}, {0.35, 0.1, 0.25, 0.5}, {0.65, 0.1, 0.25, 0.5}});
    state.set_products({a});
    EXPECT_EQ(tab->combo_proj_type()->currentText(), QStringLiteral("Unwrap_uv"));
    EXPECT_TRUE(tab->front_face_row()->isVisible());
    EXPECT_TRUE(tab->radio_uv_custom()->isChecked());
    EXPECT_EQ(params_of(a)["type"], "Unwrap_uv");
    const auto &unwrap = tab->viewer()->_unwrap_uvs;
    ASSERT_FALSE(unwrap.empty());
    for (const auto &uv : unwrap) {
        EXPECT_GE(uv[0], -1e-6f);
        EXPECT_LE(uv[0], 1.0f + 1e-6f);
        EXPECT_GE(uv[1], -1e-6f);
        EXPECT_LE(uv[1], 1.0f + 1e-6f);
    }
    EXPECT_EQ(tab->viewer()->mesh.uvs, unwrap);
    // The viewport took the unwrap's model in memory: it equals the written file.
    ViewportModel reread;
    reread.usd_stage =
        read_obj_as_stage(QDir(private_temp_dir()).filePath(QStringLiteral("zt_remapped_box_milk_carton.obj")),
                          {});
    reread.extract_mesh_data();
    EXPECT_EQ(tab->viewer()->mesh.points, reread.mesh.points);
    EXPECT_EQ(tab->viewer()->mesh.face_vertex_counts, reread.mesh.face_vertex_counts);
    EXPECT_EQ(tab->viewer()->mesh.face_vertex_indices, reread.mesh.face_vertex_indices);
    EXPECT_EQ(unwrap, reread.mesh.uvs);
    EXPECT_EQ(tab->viewer()->_unwrap_uv_indices, reread.mesh.uv_indices);
    tab->grab().save(test_output_dir() + QStringLiteral("/staging_unwrap.png"));

    // Without multi-ROIs the row is hidden even though the stored type is "Unwrap_uv".
    state.set_multi_rois({});
    tab->on_asset_selected(0);
    EXPECT_FALSE(tab->front_face_row()->isVisible());
    EXPECT_TRUE(tab->viewer()->_unwrap_uvs.empty());
}

TEST_F(StagingTabTest, RemovingTheFirstProductLeavesTheTabOnTheRightRecord)
{
    const RecordPtr a = product("A", bottle);
    const RecordPtr b = product("B", carton);
    state.set_products({a, b});
    tab->adv_proj_group()->setChecked(true);
    tab->active_asset_combo()->setCurrentIndex(1);
    tab->spin_rotation()->setValue(45.0);
    tab->active_asset_combo()->setCurrentIndex(0);
    tab->spin_rotation()->setValue(10.0);
    const Record b_before = params_of(b);

    // A is removed: B moves into its place in the state's list. The tab enters B at
    // once with B's own record: nothing of A's controls reaches B, nothing more reaches A.
    state.set_products({b});
    EXPECT_EQ(params_of(b), b_before);
    EXPECT_EQ(params_of(a)["rotation"].get<double>(), 10.0);
    EXPECT_EQ(tab->active_asset_combo()->count(), 1);
    EXPECT_EQ(tab->current_asset_index(), 0);
    EXPECT_EQ(tab->viewer()->loaded_path(), carton);
    EXPECT_EQ(tab->spin_rotation()->value(), 45.0); // B's own record came back
    tab->spin_off_y()->setValue(-0.5);
    EXPECT_EQ(params_of(b)["offset_y"].get<double>(), -0.5);
    EXPECT_EQ(params_of(a)["rotation"].get<double>(), 10.0);

    state.set_products({});
    EXPECT_EQ(tab->active_asset_combo()->itemText(0), QStringLiteral("No Products Found"));
    EXPECT_EQ(tab->active_asset_combo()->currentText(), QStringLiteral("No Products Found"));
    EXPECT_EQ(tab->current_asset_index(), -1);
    tab->spin_off_y()->setValue(0.5); // stores nothing, still applies
    EXPECT_EQ(params_of(b)["offset_y"].get<double>(), -0.5);
    EXPECT_EQ(tab->viewer()->last_projection_params["offset_y"].get<double>(), 0.5);
}

TEST_F(StagingTabTest, StagingTextureIsAskedForTheChosenLayer)
{
    const RecordPtr a = product("A", bottle);
    (*a)["shader_groups"] = Json::array({Json{{"name", "Label"}}, Json{{"name", ""}}, Json{{"name", "Cap"}}});
    std::vector<std::optional<QString>> asked;
    const QString out = test_output_dir();
    QImage tex(64, 32, QImage::Format_RGB32);
    tex.fill(Qt::red);
    const QString tex_path = out + QStringLiteral("/staging.png");
    tex.save(tex_path);
    tab->generate_staging_texture = [&](const Record &, const std::optional<QString> &layer) {
        asked.push_back(layer);
        return tex_path;
    };
    state.set_products({a});
    ASSERT_EQ(tab->preview_layer_combo()->count(), 3);
    EXPECT_EQ(tab->preview_layer_combo()->itemText(2), QStringLiteral("\U0001F7E5 Cap"));
    tab->preview_layer_combo()->setCurrentIndex(2);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[0]);
    EXPECT_EQ(asked[1], std::optional<QString>(QStringLiteral("Cap")));
    EXPECT_TRUE(tab->viewer()->texture_id());
    EXPECT_EQ(tab->viewer()->texture_img_size, (std::array<int, 2>{64, 32}));
    EXPECT_TRUE(services.statuses.contains(QStringLiteral("Rendering Staging Texture... (Calcul en cours)")));
    EXPECT_EQ(services.status(), QString());
    // Fit uses the texture's aspect: the planar bottle is about 0.27 as wide as high.
    QTest::mouseClick(tab->btn_fit(), Qt::LeftButton);
    const double su = params_of(a)["scale_u"].get<double>();
    EXPECT_NEAR(su, tab->viewer()->last_projection_params["scale_u"].get<double>(), 1e-12);
    EXPECT_EQ(su * 1000, std::round(su * 1000)); // three decimals kept
}

// Choosing "Cylindrical" renders the staging texture again, widened as the export
// widens it, before the fit measures it; going back to "Planar" renders the plain
// one again. Other changes render nothing.
TEST_F(StagingTabTest, CylindricalTypeRendersTheWidenedTextureBeforeTheFit)
{
    const RecordPtr a = product("A", bottle);
    (*a)["shader_groups"] = Json::array({Json{{"name", "Label"}}});
    const QString out = test_output_dir();
    QImage plain(100, 100, QImage::Format_RGB32);
    plain.fill(Qt::red);
    const QImage wide = widen_cylindrical(plain, RasterFill::zero());
    const QString plain_path = out + QStringLiteral("/plain.png");
    const QString wide_path = out + QStringLiteral("/wide.png");
    plain.save(plain_path);
    wide.save(wide_path);
    std::vector<QString> asked_types;
    tab->generate_staging_texture = [&](const Record &p, const std::optional<QString> &) {
        asked_types.push_back(record_projection_type(p));
        return is_cylindrical(record_projection_type(p)) ? wide_path : plain_path;
    };
    state.set_products({a});
    ASSERT_EQ(asked_types, (std::vector<QString>{QStringLiteral("Planar")}));
    EXPECT_EQ(tab->viewer()->texture_img_size, (std::array<int, 2>{100, 100}));

    tab->combo_proj_type()->setCurrentText(QStringLiteral("Cylindrical"));
    ASSERT_EQ(asked_types.size(), 2u);
    EXPECT_EQ(asked_types[1], QStringLiteral("Cylindrical"));
    EXPECT_EQ(tab->viewer()->texture_img_size, (std::array<int, 2>{314, 100}));
    // The fit of the change measured the widened texture: pi d / (h x 3.14).
    const MeshBounds b = *tab->viewer()->mesh_bounds;
    const auto ext = b.dims();
    const double want = kPi * std::max(ext[0], ext[2]) / (ext[1] * 3.14);
    EXPECT_NEAR(params_of(a)["scale_u"].get<double>(), want, 0.006); // the control keeps two decimals

    // Axis and scale changes keep the texture.
    tab->adv_proj_group()->setChecked(true);
    tab->combo_axis()->setCurrentText(QStringLiteral("+X"));
    tab->spin_scale_u()->setValue(0.5);
    EXPECT_EQ(asked_types.size(), 2u);

    tab->combo_proj_type()->setCurrentText(QStringLiteral("Planar"));
    ASSERT_EQ(asked_types.size(), 3u);
    EXPECT_EQ(asked_types[2], QStringLiteral("Planar"));
    EXPECT_EQ(tab->viewer()->texture_img_size, (std::array<int, 2>{100, 100}));
}

// A model file that is missing or cannot be read at all: the status line and a
// message box name the file and the reason; the view does not say "Ready".
TEST(StagingModelLoad, MissingOrUnreadableModelsReachTheUser)
{
    const QString dir = test_output_dir();
    struct Case
    {
        const char *name;
        const char *file;
        const char *text; // nullptr: no file
    } cases[] = {
        {"missing OBJ", "gone.obj", nullptr},
        {"missing USDA", "gone.usda", nullptr},
        {"OBJ with a face past its points", "broken.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"},
        {"USDA that is not USD", "noise.usda", "this is not a stage\n{{{\n"},
    };
    ProjectState state;
    FakeServices services;
    ScriptedDialogs *dialogs = &services.scripted;
    StagingWidget tab(state, services);
    tab.resize(900, 600);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir + QLatin1Char('/') + QString::fromLatin1(c.file);
        QFile::remove(file);
        if (c.text)
            write_file(file, QByteArray(c.text));
        dialogs->messages.clear();
        services.set_status(QStringLiteral("Ready"));
        tab.load_custom_model(file, {});
        const QString status = services.status();
        EXPECT_TRUE(status.startsWith(QStringLiteral("Error loading Model: "))) << u8(status);
        EXPECT_TRUE(status.contains(QString::fromLatin1(c.file))) << u8(status);
        EXPECT_GT(status.size(),
                  QStringLiteral("Error loading Model: ").size() + qsizetype(std::strlen(c.file)) + 2)
            << "a reason follows the name: " << u8(status);
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_TRUE(dialogs->messages[0].startsWith(QStringLiteral("Error loading Model | ")))
            << u8(dialogs->messages[0]);
        EXPECT_TRUE(dialogs->messages[0].contains(QString::fromLatin1(c.file))) << u8(dialogs->messages[0]);
    }
}

// A model whose composition cannot be followed whole: what could not be read is told
// to the user in the status line and in a message box, with the reason.
TEST(StagingModelLoad, CompositionErrorsReachTheUserWithTheirReason)
{
    const QString dir = test_output_dir();
    const QString quad = QStringLiteral(
        "def Mesh \"Body\" {\n point3f[] points = [(0,0,0),(1,0,0),(1,1,0),(0,1,0)]\n"
        " int[] faceVertexCounts = [4]\n int[] faceVertexIndices = [0,1,2,3]\n}\n");
    write_file(dir + QStringLiteral("/part.usda"), (QStringLiteral("#usda 1.0\n") + quad).toUtf8());
    struct Case
    {
        const char *name;
        const char *file;
        QByteArray text;
        const char *reason;
    };
    const Case cases[] = {
        {"missing reference", "missing_ref.usda",
         "#usda 1.0\ndef \"A\" ( references = @./part.usda@</Body> ) {}\n"
         "def Xform \"B\" ( references = @./gone.usda@ ) {}\n",
         "gone.usda: referenced file is missing"},
        {"self-reference", "self_ref.usda",
         "#usda 1.0\ndef \"A\" ( references = @./part.usda@</Body> ) {}\n"
         "def Xform \"B\" ( references = @./self_ref.usda@</B> ) {}\n",
         "cycle"},
        {"missing sublayer", "missing_sub.usda",
         "#usda 1.0\n( subLayers = [@./part.usda@, @./absent_layer.usda@] )\n",
         "absent_layer.usda: referenced file is missing"},
    };
    ProjectState state;
    FakeServices services;
    ScriptedDialogs *dialogs = &services.scripted;
    StagingWidget tab(state, services);
    tab.resize(900, 600);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir + QLatin1Char('/') + QString::fromLatin1(c.file);
        write_file(file, c.text);
        dialogs->messages.clear();
        tab.load_custom_model(file, {});
        EXPECT_FALSE(tab.viewer()->mesh.points.empty()) << "the part that composes is shown";
        const QString status = services.status();
        EXPECT_TRUE(status.startsWith(QStringLiteral("Error loading Model: "))) << u8(status);
        EXPECT_TRUE(status.contains(QString::fromLatin1(c.reason))) << u8(status);
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_TRUE(dialogs->messages[0].contains(QString::fromLatin1(c.reason))) << u8(dialogs->messages[0]);
        EXPECT_EQ(tab.viewer()->load_status, status);
    }
    // a model that composes whole says nothing and clears what was said
    dialogs->messages.clear();
    tab.load_custom_model(dir + QStringLiteral("/part.usda"), {});
    EXPECT_TRUE(tab.viewer()->load_status.isEmpty());
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_TRUE(services.status().isEmpty()) << u8(services.status());
}

} // namespace
} // namespace zentile::test
