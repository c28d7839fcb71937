#include "ui/canvas/workspace_pane.h"

#include "ui/canvas/arrow_keys_to_focused_input.h"
#include "ui/canvas/canvas_document.h"
#include "ui/canvas/interactive_label.h"
#include "ui/canvas/roi_bar.h"
#include "ui/canvas/shape_commands.h"
#include "ui/common/flow_layout.h"
#include "ui/common/widget_factory.h"
#include "ui/mask_shapes/shape_toolbar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zentile {

WorkspacePane::WorkspacePane(ProjectState &state, Services &services, QWidget *parent)
    : QWidget(parent), _state(state), _services(services)
{
    setMinimumWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("INTERACTIVE WORKSPACE"), this));
    top->addStretch(1);
    _btn_fullscreen = new QPushButton(QStringLiteral("⛶ Fullscreen"), this);
    _btn_fullscreen->setCheckable(true);
    _btn_fullscreen->setObjectName(QStringLiteral("SecondaryBtn"));
    _btn_fullscreen->setCursor(Qt::PointingHandCursor);
    top->addWidget(_btn_fullscreen);
    auto *hint = new QLabel(QStringLiteral("Click elements to assign to group"), this);
    hint->setStyleSheet(QStringLiteral("color: #00A3FF; font-size: 11px;"));
    // a narrow pane wraps the hint rather than cutting it or the title
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(hint);
    layout->addLayout(top);
    // at least as wide as the header's texts
    setMinimumWidth(std::max(300, top->minimumSize().width()));

    _shape_toolbar = new ShapeToolbar(this);
    layout->addWidget(_shape_toolbar);

    _preview_label = new InteractiveLabel(_state, this);
    layout->addWidget(_preview_label, 1);

    // the bar wraps onto a second row in a narrow pane, so no text is clipped
    auto *bar_row = new FlowLayout(nullptr, 4);
    bar_row->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar_row);
    _btn_roi_mode = make_roi_button(
        QStringLiteral("Define ROI"),
        QStringLiteral("Click here, then click and drag over the view to draw a green rectangle "
                       "defining the crop area to export. Only the area inside will be generated."),
        true, roi_toggle_style(QStringLiteral("#00A3FF")), this);
    _btn_multi_roi = make_roi_button(
        QStringLiteral("📦 Box Unwrap Mode"),
        QStringLiteral("Activate Box Unwrap mode to draw multiple magnetic ROIs for packaging faces."), true,
        roi_toggle_style(QStringLiteral("#FF8C00")), this);
    _btn_save_roi = make_roi_button(QStringLiteral("Save ROI"),
                                    QStringLiteral("Save the current active ROI cropping area."), false,
                                    roi_push_style("#1A3A28", "#AEE2C2", "#2B5E41", "#275E3D", "#3AA166"),
                                    this);
    _btn_load_roi = make_roi_button(QStringLiteral("Load ROI"),
                                    QStringLiteral("Load a saved ROI cropping area."), false,
                                    roi_push_style("#3D2D1B", "#EAD0AC", "#684C2D", "#5C4327", "#996F3F"),
                                    this);
    _btn_reset_roi = make_roi_button(
        QStringLiteral("Reset ROI"),
        QStringLiteral("Clear the current active ROI cropping area to export the full page bounds."), false,
        roi_push_style("#381B1B", "#E8A8A8", "#602D2D", "#5E2A2A", "#8B3E3E"), this);
    for (QPushButton *b : {_btn_roi_mode, _btn_multi_roi, _btn_save_roi, _btn_load_roi, _btn_reset_roi})
        bar_row->addWidget(b);
    // the checked look is bold: room for the bold text from the start
    for (QPushButton *b : {_btn_roi_mode, _btn_multi_roi}) {
        b->ensurePolished();
        QFont bold = b->font();
        bold.setBold(true);
        const int extra = QFontMetrics(bold).horizontalAdvance(b->text()) -
                          b->fontMetrics().horizontalAdvance(b->text());
        b->setMinimumWidth(b->sizeHint().width() + std::max(0, extra));
    }
    InteractiveLabel *canvas = _preview_label;
    auto *swatches = new QWidget(this);
    auto *swatch_row = make_swatches([canvas](const QString &color) { canvas->set_bg(color); }, 22, swatches);
    swatch_row->setContentsMargins(8, 0, 0, 0);
    swatches->setLayout(swatch_row);
    bar_row->addWidget(swatches);

    _roi_bar = new RoiBar(_state, _services, *_preview_label,
                          {_btn_roi_mode, _btn_multi_roi, _btn_save_roi, _btn_load_roi, _btn_reset_roi}, this);
    _shape_commands = new ShapeCommands(*_shape_toolbar, *_preview_label, _services, this);
    follow_document(_state, *_preview_label);
    // lists, sliders and fields keep their arrow keys from the window's nudge shortcuts
    qApp->installEventFilter(new ArrowKeysToFocusedInput(this));
}

void WorkspacePane::reset_for_product_switch()
{
    _preview_label->set_roi_mode(false);
    _btn_roi_mode->setChecked(false);
    for (const auto &shape : _preview_label->shapes)
        shape->selected = false;
    _preview_label->end_polygon_drawing();
    _preview_label->set_shape_tool(QStringLiteral("select"));
    _shape_toolbar->btn_select()->setChecked(true);
    _preview_label->clear_undo();
    _preview_label->update();
}

void WorkspacePane::nudge_selected_shapes(double dx, double dy)
{
    InteractiveLabel *canvas = _preview_label;
    bool any = false;
    for (const auto &shape : canvas->shapes)
        any = any || shape->selected;
    if (!any)
        return;
    canvas->push_undo();
    for (const auto &shape : canvas->shapes)
        if (shape->selected)
            shape->move(dx, dy);
    emit canvas->shapes_changed();
    canvas->update();
}

void WorkspacePane::undo()
{
    _preview_label->undo();
}

} // namespace zentile
