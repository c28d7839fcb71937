#include "ui/elements/element_tree_widget.h"

#include "core/analysis/color_extractor.h"
#include "core/util/text.h"
#include "ui/elements/element_labels.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QList>
#include <QSignalBlocker>

namespace zentile {

namespace {

const char *const kCutLineInk = "ZT_CUT";

} // namespace

ElementTreeWidget::ElementTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderLabels({QStringLiteral("Element"), QStringLiteral("Type"), QStringLiteral("ID")});
    setIndentation(20);
    setColumnWidth(0, 200);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setStyleSheet(QStringLiteral(
        "QTreeWidget { background-color: #1a1a1a; border: none; }"
        "QTreeWidget::item { padding: 5px; color: #EEE; }"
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
        const bool cut = key == kCutLineInk;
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
                row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                              Qt::ItemIsUserCheckable);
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
    const auto chosen_here = [](const QTreeWidgetItem *row) {
        const Qt::ItemFlags f = row->flags();
        return ((f & Qt::ItemIsSelectable) && row->isSelected()) ||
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
