#pragma once
// The shader group tree of the mask designer: groups made, renamed, deleted and
// filled from the source lists' selections and the canvas shapes. The tree is the
// working copy; after every change a copy is stored into the active product's
// "shader_groups" through the project state.

#include "core/util/json_writer.h"

#include <QList>
#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace zentile {

class ColorExtractor;
class ElementTreeWidget;
class ProjectState;
class SelectionCanvas;
class Services;

class ShaderGroupsController : public QObject
{
    Q_OBJECT
public:
    // Connects the tree's selection and context menu, the double-clicks of both
    // source lists, and the state's document loads and product switches (both list
    // the active product's groups again). GUI thread.
    ShaderGroupsController(ProjectState &state, Services &services, QTreeWidget &group_list,
                           ElementTreeWidget &element_tree, QListWidget &color_list, SelectionCanvas &canvas,
                           QObject *parent = nullptr);

    // "+ New": asks for a name, appends an empty group and selects it, stores, then
    // adds the current selection and shapes when there are any.
    void add_shader_group();
    // "Rename" and "Delete" of the selected group (an entry row stands for its group).
    void rename_shader_group();
    void delete_shader_group();
    // "Add Selected to Group": the selected inks, the chosen elements and every
    // canvas shape become entries of the selected group.
    void add_selection_to_group();
    // Appends entry to the group of `row` unless an entry with its id (as text) is
    // there; true when it appended. Stores the tree.
    bool add_layer_to_group(const Json &entry, QTreeWidgetItem *row, bool silent = true);
    // The custom context menu of the tree: "Retirer du groupe" over an entry row.
    void setup_tree_context_menu();
    void on_tree_context_menu(const QPoint &pos);
    // Every change of the tree's selection: the combined preview of the first
    // selected row's group (none: no target).
    void on_group_selected();
    // Stores a copy of every group row's record, in row order, into the active product.
    void _sync_groups_to_active_asset();
    // Rebuilds the tree from group records with its signals blocked, first group
    // selected (a product switch, a session or a document load).
    void rebuild_from_records(const Json &groups);

    // The group row of a row (an entry row's parent), null for null.
    [[nodiscard]] static QTreeWidgetItem *group_row(QTreeWidgetItem *row);
    // The record a row holds (a copy): a group record or an entry record.
    [[nodiscard]] static Json row_record(const QTreeWidgetItem *row);

    // Shows the entry-row menu at a global position; true when "Retirer du groupe"
    // was chosen. Tests replace it.
    [[nodiscard]] const std::function<bool(const QPoint &global_pos)> &choose_remove() const
    {
        return _choose_remove;
    }
    void set_choose_remove(std::function<bool(const QPoint &global_pos)> chooser)
    {
        _choose_remove = std::move(chooser);
    }

signals:
    // Emitted when the combined preview of a group should run; null: no target.
    void update_group_preview(QTreeWidgetItem *group_row);

private:
    static void _set_record(QTreeWidgetItem *row, const Json &record);
    QTreeWidgetItem *_add_group_row(const Json &group);
    // The first selected row's group; none: none_status (when given) goes to the status line.
    QTreeWidgetItem *_selected_group(const QString &none_status);
    // Writes the batch's record back to its row and stores the tree, once.
    void _end_batch();

    ProjectState &_state;
    Services &_services;
    QTreeWidget &_tree;
    ElementTreeWidget &_elements;
    QListWidget &_color_list;
    SelectionCanvas &_canvas;
    // While add_selection_to_group offers entries: the target's record, its ids and
    // the new entry rows, added, written back and stored once at the end.
    struct Batch
    {
        QTreeWidgetItem *row = nullptr;
        Json record;
        std::unordered_set<std::string> ids;
        QList<QTreeWidgetItem *> rows;
    };
    std::optional<Batch> _batch;
    bool _adding = false; // add_selection_to_group is running (it pumps events)
    std::function<bool(const QPoint &global_pos)> _choose_remove;
};

} // namespace zentile
