#include "ui/staging/staging_widget.h"

#include "core/project/product_record.h"
#include "ui/common/product_combo.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace zentile {

StagingWidget::StagingWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *controls = new QWidget(splitter);
    auto *controls_layout = new QVBoxLayout(controls);
    active_asset_combo = new QComboBox(controls);
    controls_layout->addWidget(active_asset_combo);
    controls_layout->addStretch(1);
    viewer = new USDViewerWidget(splitter);
    splitter->addWidget(controls);
    splitter->addWidget(viewer);
    splitter->setSizes({400, 800});
    layout->addWidget(splitter);
}

void StagingWidget::set_project_assets(const RecordList &assets_list)
{
    project_assets = assets_list;
    fill_product_combo(*active_asset_combo, project_assets, QStringLiteral("No Products Found"));
    if (!project_assets.empty())
        on_asset_selected(0);
}

void StagingWidget::on_asset_selected(int index)
{
    if (index < 0 || index >= static_cast<int>(project_assets.size()))
        return;
    select_quietly(*active_asset_combo, index);
    const Record &r = *project_assets[static_cast<std::size_t>(index)];
    load_custom_model(record_text(r, "obj_path"), record_text_list(r, "selected_groups"));
}

void StagingWidget::load_custom_model(const QString &file_path, const QStringList &selected_groups)
{
    viewer->load_usd(file_path, selected_groups);
}

int StagingWidget::current_asset_index() const
{
    return project_assets.empty() ? -1 : active_asset_combo->currentIndex();
}

} // namespace zentile
