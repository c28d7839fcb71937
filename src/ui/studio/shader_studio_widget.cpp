#include "ui/studio/shader_studio_widget.h"

#include "core/project/product_record.h"
#include "ui/common/product_combo.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentile {

ShaderStudioWidget::ShaderStudioWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *target = new QLabel(QStringLiteral("🎯 TARGET 3D PRODUCT:"), this);
    target->setStyleSheet(
        QStringLiteral("font-size: 11px; font-weight: bold; color: #00A3FF;"));
    layout->addWidget(target);
    active_asset_combo = new QComboBox(this);
    active_asset_combo->setStyleSheet(
        QStringLiteral("background: #1E3A5F; border: 1px solid #55B5FF;"));
    layout->addWidget(active_asset_combo);
    layout->addStretch(1);
    btn_generate_masks = new QPushButton(QStringLiteral("Generate Textures mask only"), this);
    btn_generate_masks->setFixedHeight(32);
    layout->addWidget(btn_generate_masks);
}

void ShaderStudioWidget::set_project_assets(const RecordList &assets_list)
{
    project_assets = assets_list;
    fill_product_combo(*active_asset_combo, project_assets);
    if (!project_assets.empty())
        on_asset_selected(0);
}

void ShaderStudioWidget::on_asset_selected(int index)
{
    if (index < 0 || index >= static_cast<int>(project_assets.size()))
        return;
    select_quietly(*active_asset_combo, index);
    const Record &r = *project_assets[static_cast<std::size_t>(index)];
    set_obj_path(record_text(r, "obj_path"), record_text_list(r, "selected_groups"));
    emit asset_changed_signal(index);
}

void ShaderStudioWidget::set_obj_path(const QString &path, const QStringList &selected_groups)
{
    obj_path = path;
    obj_groups = selected_groups;
}

int ShaderStudioWidget::current_asset_index() const
{
    return project_assets.empty() ? -1 : active_asset_combo->currentIndex();
}

} // namespace zentile
