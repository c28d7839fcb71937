#include "ui/canvas/roi_bar.h"

#include "core/project/project_state.h"
#include "ui/canvas/interactive_label.h"
#include "ui/common/dialogs.h"
#include "ui/common/guarded.h"
#include "ui/common/services.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace zentile {

NormRect to_norm_rect(const QRectF &r)
{
    return NormRect{r.x(), r.y(), r.width(), r.height()};
}

QRectF to_qrectf(const NormRect &r)
{
    return QRectF(r.x, r.y, r.w, r.h);
}


RoiBar::RoiBar(ProjectState &state, Services &services, InteractiveLabel &canvas, RoiBarButtons buttons,
               QObject *parent)
    : QObject(parent), _state(state), _services(services), _canvas(canvas), _buttons(buttons)
{
    _preview_timer.setSingleShot(true);
    _preview_timer.setInterval(kPreviewRefreshCoalesceMs);
    connect(&_preview_timer, &QTimer::timeout, this, &RoiBar::group_preview_requested);

    // clicked, not toggled: unchecking the other button must not run its handler
    connect(_buttons.roi_mode, &QPushButton::clicked, this,
            [this](bool on) { guarded(_services, "toggle_roi_mode", [&] { toggle_roi_mode(on); }); });
    connect(_buttons.multi_roi, &QPushButton::clicked, this, [this](bool on) {
        guarded(_services, "toggle_multi_roi_mode", [&] { toggle_multi_roi_mode(on); });
    });
    connect(_buttons.save, &QPushButton::clicked, this,
            [this] { guarded(_services, "save_roi", [&] { save_roi(); }); });
    connect(_buttons.load, &QPushButton::clicked, this,
            [this] { guarded(_services, "load_roi", [&] { load_roi(); }); });
    connect(_buttons.reset, &QPushButton::clicked, this,
            [this] { guarded(_services, "reset_roi", [&] { reset_roi(); }); });
    connect(&_canvas, &InteractiveLabel::roi_changed, this, [this](const QRectF &r) {
        guarded(_services, "on_group_roi_changed", [&] { on_group_roi_changed(r); });
    });
    // the canvas edits the state's ROIs; nothing is copied between them
    Q_ASSERT(&_canvas.roi_state() == &_state);
}

int RoiBar::selected_group_index() const
{
    if (!_group_tree)
        return -1;
    const QList<QTreeWidgetItem *> rows = _group_tree->selectedItems();
    if (rows.isEmpty())
        return -1;
    QTreeWidgetItem *row = rows.front();
    return _group_tree->indexOfTopLevelItem(row->parent() ? row->parent() : row);
}

void RoiBar::toggle_roi_mode(bool checked)
{
    _canvas.set_roi_mode(checked);
    if (checked) {
        _services.set_status(QStringLiteral(
            "ROI Mode: Draw a green rectangle on the Interactive Workspace to define export crop."));
        if (_buttons.multi_roi->isChecked()) {
            _buttons.multi_roi->setChecked(false);
            _canvas.set_multi_roi_mode(false);
        }
    } else {
        _services.set_status(QStringLiteral("ROI Mode Disabled."));
    }
}

void RoiBar::toggle_multi_roi_mode(bool checked)
{
    _canvas.set_roi_mode(checked);
    _canvas.set_multi_roi_mode(checked);
    if (checked) {
        _services.set_status(
            QStringLiteral("Box Unwrap Mode: Draw multiple magnetic rectangles to fit packaging faces."));
        if (_buttons.roi_mode->isChecked())
            _buttons.roi_mode->setChecked(false);
    } else {
        _services.set_status(QStringLiteral("Box Unwrap Mode Disabled."));
    }
}

void RoiBar::save_roi()
{
    if (!_state.roi()) {
        _services.set_status(QStringLiteral("No active ROI to save."));
        return;
    }
    const std::optional<QString> name = _services.dialogs().text_input(_canvas.window(),
                                                                       QStringLiteral("Save ROI"),
                                                                       QStringLiteral("Name for this ROI:"),
                                                                       {});
    if (!name || name->isEmpty())
        return;
    const QRectF value = to_qrectf(*_state.roi());
    auto it = std::find_if(_saved_rois.begin(), _saved_rois.end(),
                           [&](const auto &entry) { return entry.first == *name; });
    if (it != _saved_rois.end())
        it->second = value;
    else
        _saved_rois.emplace_back(*name, value);
    _services.set_status(QStringLiteral("ROI saved as '%1'").arg(*name));
}

void RoiBar::load_roi()
{
    if (_saved_rois.empty()) {
        _services.set_status(QStringLiteral("No saved ROIs available."));
        return;
    }
    // a pop-up menu of the names, just below the button, at its left edge
    QMenu menu(_buttons.load);
    menu.setStyleSheet(QStringLiteral("QMenu { background-color: #222; color: white; border: 1px solid #444; }"
                                      " QMenu::item { padding: 4px 16px; min-width: 100px; }"
                                      " QMenu::item:selected { background-color: #00A3FF; }"));
    std::vector<std::pair<QAction *, QRectF>> items;
    for (const auto &entry : _saved_rois)
        items.emplace_back(menu.addAction(entry.first), entry.second);
    const QAction *chosen = menu.exec(_buttons.load->mapToGlobal(QPoint(0, _buttons.load->height())));
    for (const auto &[action, value] : items)
        if (chosen && action == chosen) {
            _apply_saved_roi(value);
            return;
        }
}

void RoiBar::_apply_saved_roi(const QRectF &value)
{
    _state.set_roi(to_norm_rect(value));
    _request_group_preview();
    _buttons.roi_mode->setChecked(true);
    toggle_roi_mode(true);
}

void RoiBar::reset_roi()
{
    _state.set_roi(std::nullopt);
    _write_group_roi(std::nullopt);
    _services.set_status(QStringLiteral("ROI Reset. Export will use full page."));
    _request_group_preview();
}

void RoiBar::on_group_roi_changed(const QRectF &rect)
{
    std::optional<QRectF> roi;
    if (rect.isValid() && !rect.isEmpty())
        roi = rect;
    // the canvas has set it already when the edit was its own
    const std::optional<NormRect> norm = roi ? std::optional<NormRect>(to_norm_rect(*roi)) : std::nullopt;
    if (_state.roi() != norm)
        _state.set_roi(norm);
    _services.set_status(roi ? QStringLiteral("ROI Updated (Global)") : QStringLiteral("ROI Cleared (Global)"));
    if (selected_group_index() < 0)
        return;
    _write_group_roi(roi);
    _request_group_preview();
}

void RoiBar::_write_group_roi(const std::optional<QRectF> &roi)
{
    const int index = selected_group_index();
    Json groups = _state.shader_groups();
    if (index < 0 || !groups.is_array() || index >= int(groups.size()) ||
        !groups[std::size_t(index)].is_object())
        return;
    Json &group = groups[std::size_t(index)];
    if (roi)
        group["roi_rect"] = Json::array({roi->x(), roi->y(), roi->width(), roi->height()});
    else if (group.contains("roi_rect"))
        group.erase("roi_rect");
    else
        return;
    _state.set_shader_groups(std::move(groups));
}

void RoiBar::_request_group_preview()
{
    // each change starts the interval again: a drag renders once, when it goes quiet
    _preview_timer.start();
}

} // namespace zentile
