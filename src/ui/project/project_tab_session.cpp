// The project tab's part of a session load: the name and storage folder, the
// source label and thumbnail, the product list and the 3D preview.

#include "ui/project/project_tab.h"

#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace zentile {

void ProjectTab::apply_session_fields(const QString &name, const QString &base_dir)
{
    if (!name.isEmpty())
        _proj_name_edit->setText(name);
    if (!base_dir.isEmpty())
        set_storage_folder(base_dir);
    else
        _update_fullpath_preview();
}

void ProjectTab::refresh_from_session(const QString &path)
{
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        if (info.isFile()) {
            _pdf_path_lbl->setText(info.fileName());
            _pdf_path_lbl->setStyleSheet(QStringLiteral("color: #CCC; font-style: normal;"));
            _pdf_path_lbl->setToolTip(path);
            _render_source_thumbnail(path, "[Session]", "PDF thumbnail error");
        } else {
            _pdf_path_lbl->setText(QStringLiteral("⚠️ File not found: ") + info.fileName());
            _pdf_path_lbl->setStyleSheet(QStringLiteral("color: #E87040;"));
            // the start then reports the missing file rather than resuming another
            _pdf_path_lbl->setToolTip(path);
        }
    }
    {
        const QSignalBlocker block(_asset_list_widget);
        _asset_list_widget->clear();
        for (const RecordPtr &rec : _state.products()) {
            auto *item = new QListWidgetItem(QStringLiteral("📦 ") + record_list_name(*rec));
            item->setToolTip(record_text(*rec, "obj_path"));
            item->setData(Qt::UserRole, record_row_id(*rec));
            _asset_list_widget->addItem(item);
        }
    }
    if (_asset_list_widget->count() > 0) {
        _asset_list_widget->setCurrentRow(0);
        _on_asset_selected();
    }
    for (const RecordPtr &rec : _state.products()) {
        const QString obj = record_text(*rec, "obj_path");
        if (!obj.isEmpty() && QFileInfo(obj).isFile()) {
            _obj_preview->load_usd(obj, record_text_list(*rec, "selected_groups"));
            break;
        }
    }
}

} // namespace zentile
