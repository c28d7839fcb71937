#pragma once
// A studio stand-in for the export driver and the DCC hand-off, and a project of
// three products (two sharing an export-safe name) on the real beer label.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "ui/export/studio_export_host.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zentile::test {

class FakeStudioHost : public StudioExportHost
{
public:
    Json live_layers() override { return layers; }
    int current_asset_index() const override { return current; }
    MeshData live_mesh() const override { return mesh; }
    std::optional<NormRect> studio_roi() const override { return roi; }
    QString base_texture_path() const override { return base_texture; }
    QString project_folder() const override { return folder; }
    int export_resolution() const override { return resolution; }
    void set_export_enabled(bool enabled) override { enabled_states.push_back(enabled); }
    void set_export_progress(std::optional<int> percent) override { progress.push_back(percent); }
    void set_studio_status(const QString &text) override { statuses << text; }

    Json layers = Json::object();
    int current = -1;
    MeshData mesh;
    std::optional<NormRect> roi;
    QString base_texture;
    QString folder;
    int resolution = 128;

    std::vector<bool> enabled_states;
    std::vector<std::optional<int>> progress;
    QStringList statuses;
};

inline Json color_group(const std::string &name, const std::vector<std::string> &inks)
{
    Json entries = Json::array();
    for (const auto &ink : inks)
        entries.push_back(Json{{"id", ink}, {"name", ink}, {"type", "Color"}});
    return Json{{"name", name}, {"layers", entries}};
}

// Loads the label into the state and gives it three products: "Bottle A" (the
// first body group selected, so the others go to extras), "Bottle/A" and "Carton".
// The studio shows "Carton" with its live layers.
inline void load_three_products(ProjectState &state, FakeStudioHost &host, const QString &pdf,
                                const QString &bottle, const QString &carton)
{
    auto extractor = std::make_shared<AIExtractor>(pdf);
    auto colors = std::make_shared<ColorExtractor>(extractor->doc);
    std::vector<std::string> fills;
    for (const auto &[key, bucket] : colors->colors)
        if (key.rfind("Fill", 0) == 0)
            fills.push_back(key);
    state.set_document(extractor, colors, pdf);
    const Json groups = Json::array(
        {color_group("Gold Foil", {fills.at(0)}), color_group("Ink", {fills.at(1)})});
    RecordList products;
    for (const auto &[name, obj] :
         {std::pair{QStringLiteral("Bottle A"), bottle}, std::pair{QStringLiteral("Bottle/A"), bottle},
          std::pair{QStringLiteral("Carton"), carton}}) {
        RecordPtr p = make_product_record(product_id_from_name(name), name, obj, {});
        (*p)["shader_groups"] = name == QStringLiteral("Carton") ? Json::array({groups[0]}) : groups;
        products.push_back(p);
    }
    (*products[0])["selected_groups"] = Json::array({"Lahev_A_01"});
    state.set_products(products);
    host.current = 2;
    host.layers = Json::parse(R"({"Gold Foil": {"enabled": true, "metallic": 1.0, "roughness": 0.3,
                                                "diffuse": {"r": 212, "g": 175, "b": 55}, "opacity": 1.0},
                                  "__base__": {"enabled": true, "diffuse": [30, 30, 30]}})");
    host.layers["Gold Foil"]["group"] = groups[0];
}

} // namespace zentile::test
