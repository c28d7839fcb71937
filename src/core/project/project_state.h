#pragma once
// The shared state of the open project: the product list, the loaded document's
// analysers, the active product, the ROI and multi-ROI rectangles and the active
// product's shader groups. Tabs and panes hold a reference to it and listen to its
// signals; none of them reaches into the window. GUI thread only.

#include "core/raster/raster_rules.h"
#include "core/util/records.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zentile {

class AIExtractor;
class ColorExtractor;

class ProjectState : public QObject
{
    Q_OBJECT
public:
    explicit ProjectState(QObject *parent = nullptr);
    ~ProjectState() override;

    // --- Products (shared records: a tab that edits one edits the list's) --------
    [[nodiscard]] const RecordList &products() const { return _products; }
    // Replaces the list and makes `active` the active product (-1, or an index out of
    // the new list: none); emits products_replaced only. The working ROI and groups
    // are left as they are: a product switch or activate_product loads them.
    void set_products(RecordList products, int active = 0);
    // The active product's position in products(), -1 when none.
    [[nodiscard]] int active_index() const { return _active_index; }
    // The active record, or null.
    [[nodiscard]] RecordPtr active_product() const;
    // Appends a record (the project tab's new product); emits product_added.
    void add_product(RecordPtr record);
    // Makes `index` the active product (-1: none); out-of-range indices are ignored.
    // Emits active_product_changed only when the index changes.
    void set_active_index(int index);
    // Makes `index` the active product (out of range: none) with the working ROI and
    // groups that belong to it, all before any signal; then emits roi_changed,
    // shader_groups_changed and active_product_changed, the last also when the index
    // stays the same (the product is entered again).
    void activate_product(int index, const std::optional<NormRect> &roi, Json groups);
    // The record at `index` takes `name`; emits product_renamed. Invalid index: nothing.
    void rename_product(int index, const QString &name);
    // A selector's choice of product `index` by the user: emits product_chosen, whose
    // receiver runs the product switch; without one the product only becomes active.
    void choose_product(int index);

    // --- The loaded document --------------------------------------------------
    [[nodiscard]] const std::shared_ptr<AIExtractor> &extractor() const { return _extractor; }
    [[nodiscard]] const std::shared_ptr<ColorExtractor> &colors() const { return _colors; }
    // The path of the last document that loaded, "" when none.
    [[nodiscard]] const QString &loaded_path() const { return _loaded_path; }
    // Takes the analysers of a finished load. The loader emits document_loaded once
    // the window shows the document.
    void set_document(std::shared_ptr<AIExtractor> extractor, std::shared_ptr<ColorExtractor> colors,
                      const QString &path);
    // The source document being loaded or loaded (the window's source path label),
    // "" when none.
    [[nodiscard]] const QString &source_path() const { return _source_path; }
    // Emits source_path_changed when it changes.
    void set_source_path(const QString &path);
    // The page-0 base preview (150 dpi, with alpha) of the loaded document: a file
    // in the preview folder, "" when none.
    [[nodiscard]] const QString &base_preview_path() const { return _base_preview_path; }
    void set_base_preview_path(const QString &path) { _base_preview_path = path; }
    // Page 0's display-space size in points, (0, 0) without a document.
    [[nodiscard]] PageSize page_size() const;

    // --- ROIs (normalised to the page) ------------------------------------------
    [[nodiscard]] const std::optional<NormRect> &roi() const { return _roi; }
    void set_roi(const std::optional<NormRect> &roi);
    [[nodiscard]] const std::vector<NormRect> &multi_rois() const { return _multi_rois; }
    void set_multi_rois(std::vector<NormRect> rois);

    // --- Shader groups of the active product ------------------------------------
    // The working copy the mask designer edits: an array of group records.
    [[nodiscard]] const Json &shader_groups() const { return _shader_groups; }
    // Replaces the working copy, stores a copy into the active product's
    // "shader_groups" (nothing stored when there is none) and emits
    // shader_groups_changed.
    void set_shader_groups(Json groups);
    // Replaces the working copy without storing it (a product switch or a session
    // load rebuilding from a record); emits shader_groups_changed.
    void load_shader_groups(Json groups);

signals:
    // Emitted when set_products replaced the list.
    void products_replaced();
    // Emitted when add_product appended the record at `index`.
    void product_added(int index);
    // Emitted when the active product changed to `index` (-1: none).
    void active_product_changed(int index);
    // Emitted when the record at `index` was renamed.
    void product_renamed(int index);
    // Emitted when a selector asks for product `index` (see choose_product).
    void product_chosen(int index);
    // Emitted at the end of a session load that got past the file's checks.
    void session_loaded();
    // Emitted when the record at `index` took new selected_groups for its model.
    void product_groups_changed(int index);
    // Emitted when a loaded document is shown: analysers, base preview and the
    // source pane are in place.
    void document_loaded();
    // Emitted when the source path changed.
    void source_path_changed(const QString &path);
    // Emitted when the ROI or the multi-ROI rectangles changed.
    void roi_changed();
    // Emitted when the working copy of the shader groups changed.
    void shader_groups_changed();

private:
    RecordList _products;
    int _active_index = -1;
    std::shared_ptr<AIExtractor> _extractor;
    std::shared_ptr<ColorExtractor> _colors;
    QString _loaded_path;
    QString _source_path;
    QString _base_preview_path;
    std::optional<NormRect> _roi;
    std::vector<NormRect> _multi_rois;
    Json _shader_groups = Json::array();
};

} // namespace zentile
