#include "ui/elements/picking_controller.h"

#include "core/analysis/color_extractor.h"
#include "core/project/project_state.h"
#include "core/util/text.h"
#include "ui/common/guarded.h"
#include "ui/common/services.h"
#include "ui/elements/element_tree_widget.h"
#include "ui/elements/selection_canvas.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QTabWidget>

#include <unordered_set>

namespace zentile {

PickingController::PickingController(ProjectState &state, Services &services, ElementTreeWidget &element_tree,
                                     QListWidget &color_list, QTabWidget &source_tabs, SelectionCanvas &canvas,
                                     QObject *parent)
    : QObject(parent), _services(services), _tree(element_tree), _color_list(color_list),
      _source_tabs(source_tabs), _canvas(canvas)
{
    _document = [&state] {
        Document d;
        if (state.extractor() && state.colors()) {
            d.colors = state.colors().get();
            d.page = state.page_size();
        }
        return d;
    };
    const auto element_highlights = [this] {
        guarded(_services, "sync_element_highlights", [this] { sync_element_highlights(); });
    };
    connect(&_tree, &QTreeWidget::itemSelectionChanged, this, element_highlights);
    connect(&_tree, &QTreeWidget::itemChanged, this, element_highlights);
    connect(&_color_list, &QListWidget::itemSelectionChanged, this,
            [this] { guarded(_services, "sync_preview_highlights", [this] { sync_preview_highlights(); }); });
    // the lists are refilled without their signals: nothing of the new document is
    // selected, so nothing stays outlined
    connect(&state, &ProjectState::document_loaded, this,
            [this] { guarded(_services, "clear_highlight", [this] { _canvas.clear_highlight(); }); });
}

PickMode PickingController::mode() const
{
    return _source_tabs.currentWidget() == &_color_list ? PickMode::inks : PickMode::elements;
}

PickingController::Document PickingController::_loaded() const
{
    Document d = _document ? _document() : Document{};
    if (d.page.width <= 0 || d.page.height <= 0)
        d.colors = nullptr;
    return d;
}

void PickingController::on_preview_clicked(double nx, double ny, bool ctrl, bool shift)
{
    const Document doc = _loaded();
    if (!doc.colors)
        return;
    const double x = nx * doc.page.width, y = ny * doc.page.height;
    if (mode() == PickMode::elements)
        _click_elements(doc, x, y, ctrl, shift);
    else
        _click_inks(doc, x, y, ctrl, shift);
}

void PickingController::_click_elements(const Document &doc, double x, double y, bool ctrl, bool shift)
{
    const std::optional<ElementHit> hit = doc.colors->get_color_at(x, y);
    if (!hit) {
        if (ctrl || shift)
            return;
        _tree.clearSelection();
        sync_element_highlights();
        _services.set_status(QStringLiteral("No element found at cursor."));
        return;
    }
    const ElementRecord &e = *hit->second;
    _services.set_status(QStringLiteral("Picked Element: %1 (%2)").arg(qs(e.id), qs(e.color_key)));
    QTreeWidgetItem *row = _tree.row_of_element(e.id);
    if (shift) {
        select_color_group_elements(e.color_key, !ctrl);
    } else if (row) {
        if (ctrl) {
            ElementTreeWidget::set_row_selected(row, !row->isSelected());
        } else {
            _tree.clearSelection();
            ElementTreeWidget::set_row_selected(row, true);
        }
    }
    if (row)
        _tree.scrollToItem(row);
    sync_element_highlights();
}

void PickingController::_click_inks(const Document &doc, double x, double y, bool ctrl, bool shift)
{
    const std::optional<ElementHit> hit = doc.colors->get_color_at(x, y);
    if (!hit) {
        if (!ctrl && !shift) {
            _color_list.clearSelection();
            _canvas.clear_highlight();
        }
        _services.set_status(QStringLiteral("No color found at cursor."));
        return;
    }
    const QString key = qs(hit->second->color_key);
    _services.set_status(QStringLiteral("Picked Ink: ") + key);
    for (int i = 0; i < _color_list.count(); ++i) {
        QListWidgetItem *row = _color_list.item(i);
        if (row->data(Qt::UserRole).toString() != key)
            continue;
        if (!ctrl && !shift)
            _color_list.clearSelection();
        row->setSelected(true);
        _color_list.scrollToItem(row);
        break;
    }
}

void PickingController::select_color_group_elements(const std::string &key, bool clear_first)
{
    {
        // one highlight run for the whole ink, not one per row
        const QSignalBlocker block(&_tree);
        if (clear_first)
            _tree.clearSelection();
        std::vector<QTreeWidgetItem *> rows;
        for (int i = 0; i < _tree.topLevelItemCount(); ++i) {
            QTreeWidgetItem *ink = _tree.topLevelItem(i);
            const std::size_t before = rows.size();
            for (int c = 0; c < ink->childCount(); ++c) {
                QTreeWidgetItem *row = ink->child(c);
                const ElementPtr e = _tree.record_of(row);
                if (e && e->color_key == key && (row->flags() & Qt::ItemIsSelectable))
                    rows.push_back(row);
            }
            if (rows.size() > before && !ink->isExpanded())
                ink->setExpanded(true);
        }
        _tree.set_rows_selected(rows, true);
    }
    sync_element_highlights();
}

void PickingController::on_marquee_select(double nx1, double ny1, double nx2, double ny2, bool ctrl, bool shift)
{
    const Document doc = _loaded();
    if (!doc.colors)
        return;
    const PickMode m = mode();
    const std::vector<std::string> picks = marquee_picks(*doc.colors, m, doc.page, nx1, ny1, nx2, ny2);
    if (m == PickMode::inks) {
        {
            const QSignalBlocker block(&_color_list);
            if (!ctrl && !shift)
                _color_list.clearSelection();
            const std::unordered_set<std::string> keys(picks.begin(), picks.end());
            for (int i = 0; i < _color_list.count(); ++i) {
                QListWidgetItem *row = _color_list.item(i);
                if (keys.count(u8(row->data(Qt::UserRole).toString())))
                    row->setSelected(!ctrl);
            }
        }
        sync_preview_highlights();
        return;
    }
    {
        const QSignalBlocker block(&_tree);
        if (!ctrl && !shift)
            _tree.clearSelection();
        std::vector<QTreeWidgetItem *> rows;
        rows.reserve(picks.size());
        for (const std::string &id : picks) {
            QTreeWidgetItem *row = _tree.row_of_element(id);
            if (!row || !(row->flags() & Qt::ItemIsSelectable))
                continue;
            rows.push_back(row);
            if (!ctrl && row->parent() && !row->parent()->isExpanded())
                row->parent()->setExpanded(true);
        }
        _tree.set_rows_selected(rows, !ctrl);
    }
    sync_element_highlights();
}

void PickingController::sync_preview_highlights()
{
    const Document doc = _loaded();
    if (!doc.colors)
        return;
    if (mode() == PickMode::elements) {
        _canvas.clear_highlight();
        return;
    }
    std::vector<std::string> keys;
    for (const QListWidgetItem *row : _color_list.selectedItems())
        keys.push_back(u8(row->data(Qt::UserRole).toString()));
    if (keys.empty()) {
        _canvas.clear_highlight();
        return;
    }
    _canvas.set_highlights(ink_highlight_boxes(*doc.colors, keys, doc.page));
}

void PickingController::sync_element_highlights()
{
    const Document doc = _loaded();
    if (!doc.colors || mode() != PickMode::elements)
        return;
    const std::vector<std::string> ids = _tree.get_selected_element_ids();
    if (ids.empty()) {
        _canvas.clear_highlight();
        return;
    }
    _canvas.set_highlights(element_highlight_boxes(*doc.colors, ids, doc.page));
    _services.set_status(QStringLiteral("Selected %1 elements").arg(ids.size()));
}

} // namespace zentile
