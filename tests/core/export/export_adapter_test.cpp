// Product records to export inputs: layer records, base material, saved materials
// of products the studio does not show, ROI and mesh choice, folder names.

#include "core/export/export_adapter.h"

#include "core/project/product_record.h"

#include <gtest/gtest.h>

using namespace zentile;

namespace {

Json group(const char *name)
{
    return Json{{"name", name},
                {"layers", Json::array({Json{{"id", "Fill (1.00,0.00,0.00)"},
                                             {"name", "Fill (1.00,0.00,0.00)"},
                                             {"type", "Color"}}})}};
}

Record product(const char *name)
{
    Record r = Json::object();
    r["id"] = name;
    r["name"] = name;
    r["obj_path"] = "/models/bottle.obj";
    r["shader_groups"] = Json::array({group("Gold"), group("Varnish")});
    return r;
}

} // namespace

TEST(ExportAdapter, DiffuseRule)
{
    struct Case
    {
        const char *diffuse;
        std::array<int, 3> want;
    } cases[] = {
        {R"([255.9, 10, 3])", {255, 10, 3}},
        {R"([-0.5, 1.99, 7, 9])", {0, 1, 7}},
        {R"({"r": 12, "g": 34.7, "b": 56})", {12, 34, 56}},
        {R"([1, 2])", {200, 200, 200}},
        {R"("red")", {200, 200, 200}},
        {R"([1, "x", 3])", {200, 200, 200}},
        {R"(null)", {200, 200, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.diffuse);
        EXPECT_EQ(diffuse_rgb(Json::parse(c.diffuse), {200, 200, 200}),
                  Json::array({c.want[0], c.want[1], c.want[2]}));
    }
    EXPECT_EQ(base_material_record(Json()).dump(),
              R"({"metallic":0.0,"roughness":0.2,"diffuse_rgb":[40,40,40]})");
}

TEST(ExportAdapter, LayerRecordKeysAndDefaults)
{
    const Json rec = export_layer_record(QStringLiteral("Gold"), Json{{"enabled", true}, {"mask_path", ""}});
    EXPECT_EQ(rec.dump(), R"({"name":"Gold","mask_path":null,"metallic":0.0,"roughness":0.2,"opacity":1.0,)"
                          R"("diffuse_rgb":[200,200,200],"group":{}})");
    const Json full = export_layer_record(QStringLiteral("Foil"), Json{{"mask_path", "/t/m.png"},
                                                                       {"metallic", 1},
                                                                       {"roughness", 0.35},
                                                                       {"opacity", 0.5},
                                                                       {"diffuse", {212, 175, 55}},
                                                                       {"group", group("Foil")}});
    EXPECT_EQ(full["mask_path"], "/t/m.png");
    EXPECT_EQ(full["metallic"].get<double>(), 1.0);
    EXPECT_TRUE(full["metallic"].is_number_float());
    EXPECT_EQ(full["opacity"], 0.5);
    EXPECT_EQ(full["diffuse_rgb"], Json::array({212, 175, 55}));
    EXPECT_EQ(full["group"]["name"], "Foil");
}

TEST(ExportAdapter, ProductNeverShownGetsDefaultMaterials)
{
    Record p = product("Jar");
    StudioExportContext ctx;
    ctx.current_index = 0; // another product is current
    ctx.base_texture_path = QStringLiteral("/tmp/base.png");
    ctx.studio_roi = NormRect{0.1, 0.2, 0.3, 0.4};
    const ProductExport job = product_export(p, 1, ctx, QStringLiteral("/out/USD/Universal_1"),
                                             QStringLiteral("Jar"));

    ASSERT_EQ(job.layers_for_export.size(), 2u);
    for (const char *name : {"Gold", "Varnish"}) {
        SCOPED_TRACE(name);
        const Json &l = job.layers_for_export[name == std::string("Gold") ? 0 : 1];
        EXPECT_EQ(l["name"], name);
        EXPECT_TRUE(l["mask_path"].is_null());
        EXPECT_EQ(l["diffuse_rgb"], Json::array({200, 200, 200}));
        EXPECT_EQ(l["metallic"], 0.0);
        EXPECT_EQ(l["roughness"], 0.2);
        EXPECT_EQ(l["opacity"], 1.0);
        EXPECT_EQ(l["group"]["name"], name);
    }
    EXPECT_EQ(job.options.base_material["diffuse_rgb"], Json::array({40, 40, 40}));
    EXPECT_TRUE(job.options.mesh_data.points.empty());
    EXPECT_TRUE(job.options.mesh_data.uv_indices.empty());
    ASSERT_TRUE(job.options.roi_rect_data.has_value()) << "no roi key: the studio's ROI";
    EXPECT_EQ(job.options.roi_rect_data->w, 0.3);
    EXPECT_EQ(job.options.projection_type, QStringLiteral("Planar"));
    EXPECT_EQ(job.options.uv_source_mode, QStringLiteral("Original"));
    EXPECT_EQ(job.options.obj_source_path, QStringLiteral("/models/bottle.obj"));
    EXPECT_EQ(job.options.scene_dir_override, QStringLiteral("/out/USD/Universal_1/Jar"));
    EXPECT_EQ(job.options.output_dir, QStringLiteral("/out/USD"));
    EXPECT_EQ(job.options.dcc_target, QStringLiteral("Universal"));
    EXPECT_EQ(job.options.asset_name, QStringLiteral("Jar"));

    // The saved entry keeps its values and takes the current group; a stale key stays.
    p["shader_materials"] = Json::parse(R"({"Stale": {"enabled": true, "metallic": 0.5},
        "Varnish": {"enabled": true, "roughness": 0.05, "diffuse": [1, 2, 3], "group": null},
        "__base__": {"diffuse": [9, 8, 7], "metallic": 0.25}})");
    p["roi"] = nullptr;
    p["projection_params"] = Json{{"type", "Cylindrical"}, {"axis", "+Y"}};
    const ProductExport saved = product_export(p, 1, ctx, QStringLiteral("/b"), QStringLiteral("Jar"));
    ASSERT_EQ(saved.layers_for_export.size(), 3u);
    EXPECT_EQ(saved.layers_for_export[0]["name"], "Stale");
    EXPECT_EQ(saved.layers_for_export[0]["group"], Json::object());
    EXPECT_EQ(saved.layers_for_export[1]["name"], "Varnish");
    EXPECT_EQ(saved.layers_for_export[1]["roughness"], 0.05);
    EXPECT_EQ(saved.layers_for_export[1]["group"]["name"], "Varnish");
    EXPECT_EQ(saved.layers_for_export[2]["name"], "Gold");
    EXPECT_EQ(saved.options.base_material["diffuse_rgb"], Json::array({9, 8, 7}));
    EXPECT_EQ(saved.options.base_material["metallic"], 0.25);
    EXPECT_FALSE(saved.options.roi_rect_data.has_value()) << "roi null: no ROI even with a studio ROI";
    EXPECT_EQ(saved.options.projection_type, QStringLiteral("Cylindrical"));
    EXPECT_EQ(saved.options.projection_params["axis"], "+Y");
}

TEST(ExportAdapter, CurrentProductTakesLiveLayersInMapOrder)
{
    Record p = product("Jar");
    p["roi"] = Json::array({0.0, 0.5, 1.0, 0.5});
    MeshData cached;
    cached.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    cached.face_vertex_counts = {3};
    cached.face_vertex_indices = {0, 1, 2};
    set_mesh_data(p, cached);

    StudioExportContext ctx;
    ctx.current_index = 2;
    ctx.live_layers = Json::parse(R"({
        "Varnish": {"enabled": true, "diffuse": {"r": 10, "g": 20, "b": 30}, "opacity": 0.5},
        "Off": {"enabled": false},
        "__base__": {"enabled": true, "diffuse": [70, 80, 90], "roughness": 0.6},
        "Gold": {"metallic": 1.0}})");
    ctx.live_mesh.points = {{0, 0, 0}};
    ctx.live_mesh.uv_indices = std::vector<int>{};
    ctx.resolution = 1024;
    const ProductExport job = product_export(p, 2, ctx, QStringLiteral("/b"), QStringLiteral("Jar"));
    ASSERT_EQ(job.layers_for_export.size(), 2u);
    EXPECT_EQ(job.layers_for_export[0]["name"], "Varnish");
    EXPECT_EQ(job.layers_for_export[0]["diffuse_rgb"], Json::array({10, 20, 30}));
    EXPECT_EQ(job.layers_for_export[1]["name"], "Gold");
    EXPECT_EQ(job.options.base_material["diffuse_rgb"], Json::array({70, 80, 90}));
    EXPECT_EQ(job.options.base_material["roughness"], 0.6);
    EXPECT_EQ(job.options.mesh_data.points.size(), 1u) << "the live mesh, not the cache";
    EXPECT_TRUE(job.options.mesh_data.uv_indices.empty()) << "empty UV indices are none";
    ASSERT_TRUE(job.options.roi_rect_data.has_value());
    EXPECT_EQ(job.options.roi_rect_data->y, 0.5);
    EXPECT_EQ(job.options.res_val, 1024);

    // The same record as a non-current product uses its mesh cache.
    const ProductExport other = product_export(p, 0, ctx, QStringLiteral("/b"), QStringLiteral("Jar"));
    EXPECT_EQ(other.options.mesh_data.points.size(), 3u);

    const Json triples = materials_with_triples(ctx.live_layers);
    EXPECT_EQ(triples["Varnish"]["diffuse"], Json::array({10, 20, 30}));
    EXPECT_EQ(triples["Off"], ctx.live_layers["Off"]);
}

TEST(ExportAdapter, FolderNamesAreUniqueAndSafe)
{
    const QStringList names = {QStringLiteral("Jar"),       QStringLiteral("Jar"),   QStringLiteral("jar"),
                               QStringLiteral("Étiquette"), QStringLiteral("Jar_2"), QStringLiteral("..\\up"),
                               QStringLiteral("J/a r")};
    EXPECT_EQ(unique_export_folders(names),
              (QStringList{QStringLiteral("Jar"), QStringLiteral("Jar_2"), QStringLiteral("jar_3"),
                           QStringLiteral("_tiquette"), QStringLiteral("Jar_2_2"), QStringLiteral("___up"),
                           QStringLiteral("J_a_r")}));

    RecordList products = {std::make_shared<Record>(product("Jar")), std::make_shared<Record>(Json::object()),
                           std::make_shared<Record>(product("Jar"))};
    (*products[1])["name"] = "";
    const auto jobs = build_product_exports(products, StudioExportContext{}, QStringLiteral("/b"));
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].folder_name, QStringLiteral("Jar"));
    EXPECT_EQ(jobs[1].asset_name, QStringLiteral("Asset_1")) << "an empty name counts as none";
    EXPECT_EQ(jobs[1].folder_name, QStringLiteral("Asset_1"));
    EXPECT_EQ(jobs[2].folder_name, QStringLiteral("Jar_2"));
    EXPECT_EQ(jobs[2].options.scene_dir_override, QStringLiteral("/b/Jar_2"));
}
