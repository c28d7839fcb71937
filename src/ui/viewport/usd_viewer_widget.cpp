#include "ui/viewport/usd_viewer_widget.h"

namespace zentile {

USDViewerWidget::USDViewerWidget(QWidget *parent) : QWidget(parent) {}

void USDViewerWidget::apply_projection(const Record &params)
{
    last_projection_params = params;
    update();
}

} // namespace zentile
