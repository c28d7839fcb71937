#include "ui/groups/shader_groups_controller.h"

#include "core/analysis/color_extractor.h"
#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/raster/temp_names.h"
#include "core/util/text.h"
#include "ui/common/dialogs.h"
#include "ui/common/guarded.h"
#include "ui/common/services.h"
#include "ui/elements/element_tree_widget.h"
#include "ui/elements/selection_canvas.h"
#include "ui/groups/group_entries.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVariant>


namespace zentile {

namespace {

const QString kEmptySelection = QStringLiteral("No layers selected.");

QString text_of(const Json &record, const char *key)
{
    if (!record.is_object())
        return {};
    const auto v = record.find(key);
    return v != record.end() && v->is_string() ? qs(v->get<std::string>()) : QString();
}

QTreeWidgetItem *make_entry_row(const Json &entry)
{
    auto *row = new QTreeWidgetItem;
    row->setText(0, entry_row_label(entry));
    row->setForeground(0, QBrush(QColor::fromString(QStringLiteral("#AAA"))));
    row->setData(0, Qt::UserRole, QVariant::fromValue(entry));
    return row;
}

} // namespace

ShaderGroupsController::ShaderGroupsController(ProjectState &state, Services &services, QTreeWidget &group_list,
                                               ElementTreeWidget &element_tree, QListWidget &color_list,
                                               SelectionCanvas &canvas, QObject *parent)
    : QObject(parent), _state(state), _services(services), _tree(group_list), _elements(element_tree),
      _color_list(color_list), _canvas(canvas)
{
    _tree.setHeaderHidden(true);
    _tree.setMinimumWidth(200);
    _tree.setSelectionMode(QAbstractItemView::SingleSelection);
    setup_tree_context_menu();
    _choose_remove = [this](const QPoint &global_pos) {
        QMenu menu(&_tree);
        QAction *remove = menu.addAction(QStringLiteral("Retirer du groupe"));
        return menu.exec(global_pos) == remove;
    };
    connect(&_tree, &QTreeWidget::itemSelectionChanged, this,
            [this] { guarded(_services, "on_group_selected", [this] { on_group_selected(); }); });
    const auto add = [this] {
        guarded(_services, "add_selection_to_group", [this] { add_selection_to_group(); });
    };
    connect(&_elements, &QTreeWidget::itemDoubleClicked, this, add);
    connect(&_color_list, &QListWidget::itemDoubleClicked, this, add);
    // a load or a product switch lists the active product's groups
    const auto relist = [this] {
        guarded(_services, "rebuild_from_records", [this] {
            const RecordPtr product = _state.active_product();
            rebuild_from_records(product ? record_shader_groups(*product) : Json::array());
        });
    };
    connect(&_state, &ProjectState::document_loaded, this, relist);
    connect(&_state, &ProjectState::active_product_changed, this, relist);
}

QTreeWidgetItem *ShaderGroupsController::group_row(QTreeWidgetItem *row)
{
    return row && row->parent() ? row->parent() : row;
}

Json ShaderGroupsController::row_record(const QTreeWidgetItem *row)
{
    if (!row)
        return Json();
    return row->data(0, Qt::UserRole).value<Json>();
}

void ShaderGroupsController::_set_record(QTreeWidgetItem *row, const Json &record)
{
    row->setData(0, Qt::UserRole, QVariant::fromValue(record));
}

QTreeWidgetItem *ShaderGroupsController::_add_group_row(const Json &group)
{
    auto *row = new QTreeWidgetItem(&_tree);
    row->setText(0, text_of(group, "name"));
    _set_record(row, group);
    const auto layers = group.is_object() ? group.find("layers") : group.end();
    if (group.is_object() && layers != group.end() && layers->is_array()) {
        QList<QTreeWidgetItem *> entries;
        for (const Json &e : *layers)
            entries.push_back(make_entry_row(e));
        row->addChildren(entries);
    }
    row->setExpanded(true);
    return row;
}

void ShaderGroupsController::_sync_groups_to_active_asset()
{
    if (!_state.active_product())
        return;
    Json groups = Json::array();
    for (int i = 0; i < _tree.topLevelItemCount(); ++i)
        groups.push_back(row_record(_tree.topLevelItem(i)));
    _state.set_shader_groups(std::move(groups));
}

void ShaderGroupsController::rebuild_from_records(const Json &groups)
{
    {
        const QSignalBlocker block(&_tree);
        _tree.clear();
        if (groups.is_array())
            for (const Json &g : groups)
                if (g.is_object())
                    _add_group_row(g);
        if (_tree.topLevelItemCount() > 0)
            _tree.setCurrentItem(_tree.topLevelItem(0));
    }
    _state.load_shader_groups(groups.is_array() ? groups : Json::array());
}

void ShaderGroupsController::on_group_selected()
{
    emit update_group_preview(_selected_group({}));
}

void ShaderGroupsController::add_shader_group()
{
    const std::optional<QString> name =
        _services.dialogs().text_input(&_tree, QStringLiteral("Nouveau Groupe"),
                                       QStringLiteral("Nom du Matériau (ex: Plastique, Métal):"), QString());
    if (!name || name->isEmpty())
        return;
    QTreeWidgetItem *row = _add_group_row(new_group_record(*name));
    {
        // stored before its preview runs
        const QSignalBlocker block(&_tree);
        _tree.setCurrentItem(row);
    }
    _sync_groups_to_active_asset();
    if (!_elements.get_selected_element_ids().empty() || !_color_list.selectedItems().isEmpty() ||
        _canvas.has_shapes())
        add_selection_to_group(); // ends with the preview when it added entries
    if (_tree.indexOfTopLevelItem(row) >= 0 && row->childCount() == 0)
        on_group_selected();
}

bool ShaderGroupsController::add_layer_to_group(const Json &entry, QTreeWidgetItem *row, bool)
{
    QTreeWidgetItem *group = group_row(row);
    if (!group || !entry.is_object() || !entry.contains("id"))
        return false;
    if (_batch && _batch->row == group) {
        if (!_batch->ids.insert(u8(member_key(entry["id"]))).second)
            return false;
        _batch->record["layers"].push_back(entry);
        _batch->rows.push_back(make_entry_row(entry));
        return true;
    }
    Json record = row_record(group);
    if (!record.is_object())
        record = new_group_record(group->text(0));
    if (group_has_entry(record, entry))
        return false;
    if (!record.contains("layers") || !record["layers"].is_array())
        record["layers"] = Json::array();
    record["layers"].push_back(entry);
    group->addChild(make_entry_row(entry));
    _set_record(group, record);
    group->setExpanded(true);
    _sync_groups_to_active_asset();
    return true;
}

void ShaderGroupsController::add_selection_to_group()
{
    // the status is painted by pumping events, which could start a second run
    if (_adding)
        return;
    const QScopedValueRollback<bool> running(_adding, true);
    _services.log_debug(QStringLiteral("TRIGGERED: add_selection_to_group"));
    QTreeWidgetItem *target = _selected_group(
        QStringLiteral("⚠️ Select a Shader Group on the right first!"));
    if (!target)
        return;
    const QString group_name = text_of(row_record(target), "name");
    _services.set_status(QStringLiteral("Adding to group: ") + group_name + QStringLiteral("..."));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (_tree.indexOfTopLevelItem(target) < 0)
        return; // the group went away meanwhile

    const std::vector<std::string> element_ids = _elements.get_selected_element_ids();
    const QList<QListWidgetItem *> inks = _color_list.selectedItems();
    const auto py_bool = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    _services.log_debug(QStringLiteral("Element selection: %1, Color selection: %2")
                            .arg(py_bool(!element_ids.empty()), py_bool(!inks.isEmpty())));

    // one write-back and one store for the whole call
    Batch batch;
    batch.row = target;
    batch.record = row_record(target);
    if (!batch.record.is_object())
        batch.record = new_group_record(target->text(0));
    if (!batch.record.contains("layers") || !batch.record["layers"].is_array())
        batch.record["layers"] = Json::array();
    for (const Json &e : batch.record["layers"])
        if (e.is_object() && e.contains("id"))
            batch.ids.insert(u8(member_key(e["id"])));
    _batch = std::move(batch);
    struct EndBatch
    {
        ShaderGroupsController *c;
        ~EndBatch() { c->_end_batch(); }
    } end{this};

    int added = 0;
    for (const QListWidgetItem *ink : inks) {
        const QString key = ink->data(Qt::UserRole).toString();
        _services.log_debug(QStringLiteral("Adding Color Group: ") + key);
        added += add_layer_to_group(color_entry(key), target, true) ? 1 : 0;
    }
    if (!element_ids.empty()) {
        _services.log_debug(QStringLiteral("Adding %1 elements from Elements Tab.").arg(element_ids.size()));
        const ColorExtractor *colors = _state.colors().get();
        for (const std::string &id : element_ids) {
            const ElementPtr record = colors ? colors->get_element_by_id(id) : nullptr;
            if (!record)
                continue;
            if (added == 0) {
                Json sample = Json::object();
                sample["type"] = record->type;
                sample["id"] = record->id;
                sample["color_key"] = record->color_key;
                sample["paint_type"] = record->paint_type;
                _services.log_debug(QStringLiteral("Sample Element Data: ") + qs(sample.dump()));
            }
            if (add_layer_to_group(element_entry(*record), target, true))
                ++added;
            else
                _services.log_debug(QStringLiteral("Failed to add element ") + qs(id) +
                                    QStringLiteral(" to group."));
        }
    }
    bool nothing_chosen = false;
    if (element_ids.empty() && inks.isEmpty()) {
        _services.set_status(kEmptySelection);
        nothing_chosen = true;
    }
    for (const Json &shape : _canvas.take_shapes())
        added += add_layer_to_group(shape_entry(shape), target, true) ? 1 : 0;

    _end_batch();
    if (added > 0) {
        _services.set_status(QStringLiteral("Successfully added %1 items to %2").arg(added).arg(group_name));
        emit update_group_preview(target);
    } else if (!nothing_chosen) {
        _services.set_status(QStringLiteral("No items added (duplicates or selection empty)."));
    }
}

void ShaderGroupsController::_end_batch()
{
    if (!_batch)
        return;
    Batch batch = std::move(*_batch);
    _batch.reset();
    if (batch.rows.isEmpty())
        return;
    batch.row->addChildren(batch.rows);
    batch.row->setExpanded(true);
    _set_record(batch.row, batch.record);
    _sync_groups_to_active_asset();
}

QTreeWidgetItem *ShaderGroupsController::_selected_group(const QString &none_status)
{
    const QList<QTreeWidgetItem *> selected = _tree.selectedItems();
    if (selected.isEmpty()) {
        if (!none_status.isEmpty())
            _services.set_status(none_status);
        return nullptr;
    }
    return group_row(selected.front());
}

void ShaderGroupsController::rename_shader_group()
{
    QTreeWidgetItem *group = _selected_group(QStringLiteral("Select a group to rename first."));
    if (!group)
        return;
    Json record = row_record(group);
    const std::optional<QString> name =
        _services.dialogs().text_input(&_tree, QStringLiteral("Renommer le groupe"),
                                       QStringLiteral("Nouveau nom du groupe :"), text_of(record, "name"));
    if (!name || name->isEmpty())
        return;
    if (!record.is_object())
        record = new_group_record(*name);
    record["name"] = u8(*name);
    group->setText(0, *name);
    _set_record(group, record);
    _services.set_status(QStringLiteral("Group renamed to ") + *name);
    _sync_groups_to_active_asset();
}

void ShaderGroupsController::delete_shader_group()
{
    QTreeWidgetItem *group = _selected_group(QStringLiteral("Select a group to delete first."));
    if (!group)
        return;
    const QString name = text_of(row_record(group), "name");
    {
        // the preview runs once below, for what is selected afterwards
        const QSignalBlocker block(&_tree);
        delete group;
    }
    _services.set_status(QStringLiteral("Deleted group: ") + name);
    _sync_groups_to_active_asset();
    on_group_selected();
}

void ShaderGroupsController::setup_tree_context_menu()
{
    _tree.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        guarded(_services, "on_tree_context_menu", [this, pos] { on_tree_context_menu(pos); });
    });
}

void ShaderGroupsController::on_tree_context_menu(const QPoint &pos)
{
    QTreeWidgetItem *row = _tree.itemAt(pos);
    if (!row || !row->parent())
        return;
    if (!_choose_remove || !_choose_remove(_tree.viewport()->mapToGlobal(pos)))
        return;
    QTreeWidgetItem *group = row->parent();
    const Json entry = row_record(row);
    const QString id = entry.is_object() && entry.contains("id") ? member_key(entry["id"]) : QString();
    Json record = row_record(group);
    if (record.is_object() && record.contains("layers") && record["layers"].is_array()) {
        Json &layers = record["layers"];
        for (auto it = layers.begin(); it != layers.end(); ++it)
            if (it->is_object() && it->contains("id") && member_key((*it)["id"]) == id) {
                layers.erase(it);
                break;
            }
    }
    _set_record(group, record);
    delete row;
    _sync_groups_to_active_asset();
    emit update_group_preview(group);
    _services.set_status(QStringLiteral("Removed: ") + entry_name(entry));
}

} // namespace zentile
