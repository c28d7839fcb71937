#include "ui/elements/element_tree_widget.h"

#include "core/analysis/color_extractor.h"
#include "core/analysis/ink_keys.h"
#include "core/util/text.h"
#include "ui/elements/element_labels.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QList>
#include <QItemSelection>
#include <QSignalBlocker>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace zentile {

ElementTreeWidget::ElementTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderLabels({QStringLiteral("Element"), QStringLiteral("Type"), QStringLiteral("ID")});
    setIndentation(20);
    setColumnWidth(0, 200);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setStyleSheet(QStringLiteral(
        // the text colour on the widget, not on ::item, so the ink and cut-line
        // rows keep their own colours
        "QTreeWidget { background-color: #1a1a1a; border: none; color: #EEE; }"
        "QTreeWidget::item { padding: 5px; }"
        "QTreeWidget::item:selected { background-color: #00A3FF; color: white; }"
        "QTreeWidget::item:hover { background-color: #252525; }"));
}

void ElementTreeWidget::populate_from_extractor(const ColorExtractor &extractor)
{
    const QSignalBlocker block(this);
    setUpdatesEnabled(false);
    clear();
    _records.clear();
    _rows.clear();
    const QBrush ink_brush(QColor::fromString(QStringLiteral("#00A3FF")));
    const QBrush cut_brush(QColor::fromString(QStringLiteral("#FF0000")));
    QList<QTreeWidgetItem *> ink_rows;
    for (const auto &[key, bucket] : extractor.get_colors()) {
        const bool cut = key == kCutLineLayer;
        auto *ink = new QTreeWidgetItem;
        ink->setText(0, qs(key));
        ink->setText(1, QStringLiteral("%1 items").arg(bucket.count));
        ink->setData(0, Qt::UserRole, qs(key));
        ink->setData(0, kKindRole, QStringLiteral("color_group"));
        ink->setForeground(0, cut ? cut_brush : ink_brush);
        ink->setForeground(1, cut ? cut_brush : ink_brush);
        // no check box on ink rows; the cut line's cannot be selected either
        ink->setFlags(cut ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        QList<QTreeWidgetItem *> children;
        children.reserve(static_cast<qsizetype>(bucket.items.size()));
        int p = 0;
        for (const ElementPtr &e : bucket.items) {
            ++p;
            auto *row = new QTreeWidgetItem;
            row->setText(0, element_label(*e, p));
            row->setText(1, element_type_label(e->type));
            row->setText(2, qs(e->id));
            row->setData(0, Qt::UserRole, qs(e->id));
            row->setData(0, kKindRole, qs(e->type));
            if (cut) {
                // the default flags carry ItemIsUserCheckable: set them whole
                row->setFlags(Qt::ItemIsEnabled);
                for (int c = 0; c < 3; ++c)
                    row->setForeground(c, cut_brush);
            } else {
                row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                row->setCheckState(0, Qt::Unchecked);
            }
            _records.emplace(e->id, e);
            _rows.emplace(e->id, row);
            children.push_back(row);
        }
        ink->addChildren(children);
        ink_rows.push_back(ink);
    }
    addTopLevelItems(ink_rows);
    for (QTreeWidgetItem *ink : ink_rows)
        ink->setExpanded(false);
    setUpdatesEnabled(true);
}

bool ElementTreeWidget::is_ink_row(const QTreeWidgetItem *row)
{
    return row && row->data(0, kKindRole).toString() == QStringLiteral("color_group");
}

void ElementTreeWidget::set_row_selected(QTreeWidgetItem *row, bool selected)
{
    // a row without the flag still reports isSelected() after setSelected(true)
    if (row && (row->flags() & Qt::ItemIsSelectable))
        row->setSelected(selected);
}

void ElementTreeWidget::set_rows_selected(const std::vector<QTreeWidgetItem *> &rows, bool selected)
{
    // (parent, row number) of every selectable row, sorted so runs are neighbours
    std::vector<std::pair<QTreeWidgetItem *, int>> places;
    places.reserve(rows.size());
    for (QTreeWidgetItem *row : rows) {
        if (!row || !(row->flags() & Qt::ItemIsSelectable) || row->treeWidget() != this)
            continue;
        QTreeWidgetItem *parent = row->parent();
        places.emplace_back(parent, parent ? parent->indexOfChild(row) : indexOfTopLevelItem(row));
    }
    std::sort(places.begin(), places.end());
    QItemSelection selection;
    const int last_column = columnCount() - 1;
    for (std::size_t i = 0; i < places.size();) {
        std::size_t j = i;
        while (j + 1 < places.size() && places[j + 1].first == places[i].first &&
               places[j + 1].second <= places[j].second + 1)
            ++j;
        QTreeWidgetItem *parent = places[i].first;
        const auto item_at = [&](int r) { return parent ? parent->child(r) : topLevelItem(r); };
        selection.select(indexFromItem(item_at(places[i].second), 0),
                         indexFromItem(item_at(places[j].second), last_column));
        i = j + 1;
    }
    if (selection.isEmpty())
        return;
    selectionModel()->select(selection,
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

ElementPtr ElementTreeWidget::record_of(const QTreeWidgetItem *row) const
{
    if (!row || is_ink_row(row))
        return nullptr;
    const auto found = _records.find(u8(row->data(0, Qt::UserRole).toString()));
    return found == _records.end() ? nullptr : found->second;
}

QTreeWidgetItem *ElementTreeWidget::row_of_element(const std::string &id) const
{
    const auto found = _rows.find(id);
    return found == _rows.end() ? nullptr : found->second;
}

std::vector<std::string> ElementTreeWidget::get_selected_element_ids() const
{
    std::vector<std::string> ids;
    // one pass over the selection ranges instead of a range search per row
    std::unordered_set<const QTreeWidgetItem *> selected;
    for (const QTreeWidgetItem *row : selectedItems())
        selected.insert(row);
    const auto chosen_here = [&selected](const QTreeWidgetItem *row) {
        const Qt::ItemFlags f = row->flags();
        return ((f & Qt::ItemIsSelectable) && selected.count(row)) ||
               ((f & Qt::ItemIsUserCheckable) && row->checkState(0) == Qt::Checked);
    };
    const auto walk = [&](const auto &self, const QTreeWidgetItem *row, bool parent_chosen) -> void {
        const bool chosen = parent_chosen || chosen_here(row);
        if (chosen && !is_ink_row(row) && (row->flags() & Qt::ItemIsSelectable))
            ids.push_back(u8(row->data(0, Qt::UserRole).toString()));
        for (int i = 0; i < row->childCount(); ++i)
            self(self, row->child(i), chosen);
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(walk, topLevelItem(i), false);
    return ids;
}

} // namespace zentile
