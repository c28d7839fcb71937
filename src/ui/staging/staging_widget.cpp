#include "ui/staging/staging_widget.h"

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

} // namespace zentile
