#include "ui/groups/construction_pane.h"

#include "ui/canvas/interactive_label.h"
#include "ui/common/widget_factory.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QVBoxLayout>

namespace zentile {

ConstructionPane::ConstructionPane(ProjectState &state, Services &services, QWidget *parent)
    : QWidget(parent), _state(state), _services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(make_title(QStringLiteral("FINAL MASK CONSTRUCTION"), "#00A3FF", this));
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("mask_frame"));
    frame->setMinimumWidth(200);
    // by name: the canvas inside is a QFrame too and must not get the border
    frame->setStyleSheet(QStringLiteral("QFrame#mask_frame { background-color: black;"
                                        " border: 2px solid #333; border-radius: 8px; }"));
    auto *frame_layout = new QVBoxLayout(frame);
    _group_preview_label = new InteractiveLabel(frame);
    _group_preview_label->setText(QStringLiteral("Combined Mask"));
    frame_layout->addWidget(_group_preview_label, 1);
    InteractiveLabel *canvas = _group_preview_label;
    auto *swatches = make_swatches([canvas](const QString &color) { canvas->set_bg(color); }, 18, frame);
    swatches->insertStretch(0, 1);
    frame_layout->addLayout(swatches);
    layout->addWidget(frame, 1);
}

void ConstructionPane::show_preview(const QImage &image)
{
    _group_preview_label->setPixmap(QPixmap::fromImage(image));
    _group_preview_label->fit_zoom();
}

} // namespace zentile
