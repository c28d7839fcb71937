#pragma once
// The "ELEMENTS" source list: every element of page 0 under its ink, with check
// boxes; the cut-line ink's rows can be neither checked nor selected.

#include "core/analysis/page_elements.h"

#include <QString>
#include <QTreeWidget>

#include <string>
#include <unordered_map>
#include <vector>

namespace zentile {

class ColorExtractor;

class ElementTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    // Row data roles: Qt::UserRole holds the ink key (ink rows) or the element id,
    // kKindRole "color_group" or the element's type.
    static constexpr int kKindRole = Qt::UserRole + 1;

    explicit ElementTreeWidget(QWidget *parent = nullptr);

    // Clears the tree and fills it from get_colors: one collapsed ink row per ink,
    // its elements below in bucket order. Repainting and the tree's signals are off
    // while it fills, so no row change is reported. Drops selections and checks.
    void populate_from_extractor(const ColorExtractor &extractor);

    // The ids of the chosen element rows in depth-first display order: a row is
    // chosen when it is selected (and selectable), checked, or under a chosen row.
    [[nodiscard]] std::vector<std::string> get_selected_element_ids() const;

    // The record of an element row, null for ink rows and unknown rows.
    [[nodiscard]] ElementPtr record_of(const QTreeWidgetItem *row) const;
    // The row of the element with this id, null when there is none.
    [[nodiscard]] QTreeWidgetItem *row_of_element(const std::string &id) const;
    // True for ink rows.
    [[nodiscard]] static bool is_ink_row(const QTreeWidgetItem *row);
    // Selects or deselects a row; rows that cannot be selected are left alone.
    static void set_row_selected(QTreeWidgetItem *row, bool selected);
    // The same for many rows in one selection change (runs of neighbouring rows
    // become one range, so thousands of rows stay cheap).
    void set_rows_selected(const std::vector<QTreeWidgetItem *> &rows, bool selected);

private:
    std::unordered_map<std::string, ElementPtr> _records;
    std::unordered_map<std::string, QTreeWidgetItem *> _rows;
};

} // namespace zentile
