#include "ui/viewport/usd_viewer_widget.h"

namespace zentile {

USDViewerWidget::USDViewerWidget(QWidget *parent, bool preview) : QWidget(parent), preview_only(preview) {}

void USDViewerWidget::load_usd(const QString &file_path, const QStringList &selected_groups)
{
    loaded_path = file_path;
    loaded_groups = selected_groups;
    update();
}

void USDViewerWidget::apply_projection(const Record &params)
{
    last_projection_params = params;
    update();
}

} // namespace zentile
