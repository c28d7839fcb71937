#pragma once
// The ROI bar's handlers: the two mode buttons, named ROIs (save, load, reset) and
// the canvas's single ROI becoming the project's ROI and the selected group's
// "roi_rect". The ROIs live in ProjectState; the canvas follows it.

#include <QObject>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace zentile {

class InteractiveLabel;
class ProjectState;
class Services;
struct NormRect;

// Milliseconds without an ROI change after which the combined preview is refreshed
// (once for a whole drag).
inline constexpr int kPreviewRefreshCoalesceMs = 60;

struct RoiBarButtons
{
    QPushButton *roi_mode = nullptr;
    QPushButton *multi_roi = nullptr;
    QPushButton *save = nullptr;
    QPushButton *load = nullptr;
    QPushButton *reset = nullptr;
};

[[nodiscard]] NormRect to_norm_rect(const QRectF &r);
[[nodiscard]] QRectF to_qrectf(const NormRect &r);

class RoiBar : public QObject
{
    Q_OBJECT
public:
    RoiBar(ProjectState &state, Services &services, InteractiveLabel &canvas, RoiBarButtons buttons,
           QObject *parent = nullptr);

    // The group tree whose selection names the group an ROI edit goes to (the page
    // gives it once both panes exist; none: no group).
    void set_group_tree(const QTreeWidget *tree) { _group_tree = tree; }
    // Index in the shader groups of the group whose tree row (or entry row) is
    // selected, -1 for none.
    [[nodiscard]] int selected_group_index() const;

    void toggle_roi_mode(bool checked);
    void toggle_multi_roi_mode(bool checked);
    void save_roi();
    void load_roi();
    void _apply_saved_roi(const QRectF &value);
    void reset_roi();
    void on_group_roi_changed(const QRectF &rect);

    // The named ROIs in the order first saved.
    [[nodiscard]] const std::vector<std::pair<QString, QRectF>> &saved_rois() const { return _saved_rois; }

signals:
    // The combined group preview should be rebuilt; coalesced while an ROI is dragged.
    void group_preview_requested();

private:
    const QTreeWidget *_group_tree = nullptr;
    void _request_group_preview();
    void _write_group_roi(const std::optional<QRectF> &roi);

    ProjectState &_state;
    Services &_services;
    InteractiveLabel &_canvas;
    RoiBarButtons _buttons;
    std::vector<std::pair<QString, QRectF>> _saved_rois;
    QTimer _preview_timer;
};

} // namespace zentile
