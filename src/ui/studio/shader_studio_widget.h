#pragma once
// The "SHADER STUDIO" tab: layered materials per product with a lit preview.
// For now: its product selector and the mask-only generation button.

#include "core/util/records.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QPushButton;

namespace zentile {

class ShaderStudioWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ShaderStudioWidget(QWidget *parent = nullptr);

    // Keeps the window's product list, refills the selector and enters product 0.
    void set_project_assets(const RecordList &assets_list);
    // Enters product `index` of the kept list.
    void on_asset_selected(int index);
    // Keeps the model path and groups; the mesh comes from the staging viewport.
    void set_obj_path(const QString &path, const QStringList &selected_groups = {});
    // The selector's current index (-1: none).
    [[nodiscard]] int current_asset_index() const;

    RecordList project_assets;
    QString obj_path;
    QStringList obj_groups;
    QComboBox *active_asset_combo = nullptr;
    // "Generate Textures mask only": the main window connects it and sets its state.
    QPushButton *btn_generate_masks = nullptr;

signals:
    // Emitted after a product selection with its index.
    void asset_changed_signal(int index);
};

} // namespace zentile
