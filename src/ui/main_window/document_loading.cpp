// The main window's document load: the worker's start, its progress and failure,
// and the finish that fills the window from the two analysers.

#include "ui/main_window/zentile_app.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/manifest/bridge_manifest.h"
#include "core/pdf/pdf_document.h"
#include "core/project/load_steps.h"
#include "core/project/load_worker.h"
#include "core/project/product_record.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "ui/canvas/interactive_label.h"
#include "ui/common/dialogs.h"
#include "ui/main_window/frame_rules.h"
#include "ui/project/product_combo.h"
#include "ui/project/project_tab.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

namespace zentile
{

namespace
{

// The items of every drawing on the cut-line ink, in element order.
std::vector<SnapItem> cut_line_items(const ColorExtractor &colors)
{
    std::vector<SnapItem> items;
    for (const ElementPtr &e : colors.elements) {
        if (!e || e->color_key != kCutLineLayer || !e->draw_cmd)
            continue;
        for (const PathItem &it : e->draw_cmd->items) {
            SnapItem s;
            s.kind = it.kind_name();
            for (const Point &p : it.p)
                s.points.emplace_back(p.x, p.y);
            s.rect = QRectF(QPointF(it.rect.x0, it.rect.y0), QPointF(it.rect.x1, it.rect.y1));
            items.push_back(std::move(s));
        }
    }
    return items;
}

} // namespace

ZentileApp::~ZentileApp()
{
    // A thread object is never destroyed while its thread runs: wait for every
    // worker still going, superseded ones included.
    for (LoadWorker *w : _workers) {
        w->disconnect(this);
        w->wait();
        delete w;
    }
    while (_wait_cursors > 0)
        _end_wait_cursor();
}

void ZentileApp::load_pdf(const QString &path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++_wait_cursors;
    // The preview folder is emptied and made again; a failure only means the
    // finish reports the base render's failure.
    QString preview_dir;
    try {
        QDir(private_temp_dir() + QStringLiteral("/Zentile_Preview")).removeRecursively();
        preview_dir = private_temp_subdir(QStringLiteral("Zentile_Preview"));
    } catch (const std::exception &e) {
        log_line("[UI]", std::string("preview folder: ") + e.what());
    }
    file_path_label->setText(path);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->show();
    status_bar->setText(QStringLiteral("Initializing..."));

    auto *worker = new LoadWorker(path, preview_dir);
    load_worker = worker;
    _workers.push_back(worker);
    // Only the newest worker reaches the window; a superseded one still gives back
    // its wait cursor when it ends.
    connect(
        worker, &LoadWorker::progress, this,
        [this, worker](int val, const QString &msg) {
            if (worker == load_worker)
                _guarded("update_load_progress", [&] { update_load_progress(val, msg); });
        },
        Qt::QueuedConnection);
    connect(
        worker, &LoadWorker::loaded, this,
        [this, worker](std::shared_ptr<AIExtractor> ex, std::shared_ptr<ColorExtractor> ce) {
            if (worker != load_worker) {
                if (!worker->base_preview_file.isEmpty())
                    QFile::remove(worker->base_preview_file);
                _end_wait_cursor();
                return;
            }
            _guarded("on_load_finished", [&] { on_load_finished(std::move(ex), std::move(ce)); });
        },
        Qt::QueuedConnection);
    connect(
        worker, &LoadWorker::error, this,
        [this, worker](const QString &msg) {
            if (worker != load_worker) {
                _end_wait_cursor();
                return;
            }
            _guarded("_on_load_error", [&] { _on_load_error(msg); });
        },
        Qt::QueuedConnection);
    connect(
        worker, &QThread::finished, this,
        [this, worker] {
            _workers.erase(std::remove(_workers.begin(), _workers.end(), worker), _workers.end());
            if (worker == load_worker)
                load_worker = nullptr;
            worker->deleteLater();
        },
        Qt::QueuedConnection);
    worker->start();
}

void ZentileApp::_end_wait_cursor()
{
    if (_wait_cursors <= 0)
        return;
    --_wait_cursors;
    QApplication::restoreOverrideCursor();
}

void ZentileApp::update_load_progress(int val, const QString &msg)
{
    progress_bar->setValue(val);
    status_bar->setText(load_progress_text(val, msg));
}

void ZentileApp::_on_load_error(const QString &message)
{
    status_bar->setText(QStringLiteral("Error: ") + message);
    progress_bar->hide();
    _end_wait_cursor();
    // The source path returns to the document that is still loaded (or none), so a
    // second start for the failed file really loads it again.
    file_path_label->setText(_loaded_path.isEmpty() ? QStringLiteral("No file loaded")
                                                    : _loaded_path);
    _just_started_project = false;
}

void ZentileApp::on_load_finished(std::shared_ptr<AIExtractor> extractor,
                                  std::shared_ptr<ColorExtractor> colors)
{
    // Gives back the load's wait cursor and hides the bar also when a step throws.
    struct LoadEnd {
        ZentileApp *w;
        bool done = false;
        void finish()
        {
            if (done)
                return;
            done = true;
            w->progress_bar->hide();
            w->_end_wait_cursor();
        }
        ~LoadEnd() { finish(); }
    } end{this};

    // 1. The window owns the analysers from here on.
    current_extractor = std::move(extractor);
    color_extractor = std::move(colors);
    _loaded_path = file_path_label->text();

    // 2.
    color_list->clear();
    status_bar->setText(QStringLiteral("Rendering Base Preview..."));

    // 3. Base preview: page 0 at 150 dpi with alpha. The worker of this load
    // rendered it already; without its render (a direct call) it is made here.
    try {
        const QString png = private_temp_subdir(QStringLiteral("Zentile_Preview")) +
                            QStringLiteral("/base_preview.png");
        LoadWorker *worker = load_worker;
        if (worker && !worker->base_preview_error.isEmpty())
            throw Error(u8(worker->base_preview_error));
        if (worker && !worker->base_preview_file.isEmpty()) {
            QFile::remove(png);
            if (!QFile::rename(worker->base_preview_file, png))
                throw Error("cannot write " + u8(png));
            preview_label->setPixmap(QPixmap::fromImage(worker->base_preview_image));
            worker->base_preview_image = QImage();
        } else {
            render_page_pixmap(*current_extractor->doc, 150.0, true).save_png(png);
            const QPixmap pix(png);
            if (pix.isNull())
                throw Error("cannot read back " + u8(png));
            preview_label->setPixmap(pix);
        }
    } catch (const std::exception &e) {
        status_bar->setText(QStringLiteral("Base render failed: ") + QString::fromUtf8(e.what()));
    }

    // 4.-5. Ink list, filled without repainting; then the element tree.
    const auto inks = color_extractor->get_colors();
    color_list->setUpdatesEnabled(false);
    for (const auto &[key, bucket] : inks) {
        auto *row = new QListWidgetItem(ink_row_text(qs(key), bucket.count), color_list);
        row->setData(Qt::UserRole, qs(key));
    }
    color_list->setUpdatesEnabled(true);
    _populate_element_tree();

    // 6. Cut-line snap rectangles.
    const PageBox page = current_extractor->doc->page_rect(0);
    std::vector<QRectF> snaps;
    for (const SnapItem &item : cut_line_items(*color_extractor))
        if (const auto r = snap_rect_from_item(item, page.width(), page.height()))
            snaps.push_back(*r);
    preview_label->snap_lines = snaps;
    group_preview_label->snap_lines = snaps;

    // 7.
    _apply_bridge_clip_corrections();

    // 8.
    source_tabs->setCurrentIndex(0);

    // 9.
    status_bar->setText(QStringLiteral("Loaded. Found %1 colors, %2 elements.")
                            .arg(inks.size())
                            .arg(color_extractor->elements.size()));
    _update_generate_button();
    end.finish();

    // 10. Product selectors.
    if (!project_assets.empty()) {
        _populate_product_selectors();
        _on_mask_designer_asset_changed(0);
    }

    // 11.
    if (_just_started_project) {
        main_tabs->setCurrentIndex(TAB_MASK_DESIGNER);
        _just_started_project = false;
    }
}

void ZentileApp::_populate_product_selectors()
{
    fill_product_combo(*active_asset_combo, project_assets);
    select_quietly(*active_asset_combo, project_assets.empty() ? -1 : 0);
    _last_active_asset_idx = -1;

    staging_tab->set_project_assets(project_assets);
    QObject::disconnect(staging_tab->active_asset_combo, &QComboBox::currentIndexChanged, nullptr,
                        nullptr);
    connect(staging_tab->active_asset_combo, &QComboBox::currentIndexChanged, staging_tab,
            &StagingWidget::on_asset_selected);
    connect(staging_tab->active_asset_combo, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (active_asset_combo->currentIndex() != i)
            active_asset_combo->setCurrentIndex(i);
    });
    connect(staging_tab->active_asset_combo, &QComboBox::currentIndexChanged, this,
            [this] { _refresh_product_thumbnail(); });

    shader_studio->set_project_assets(project_assets);
    QObject::disconnect(shader_studio->active_asset_combo, &QComboBox::currentIndexChanged, nullptr,
                        nullptr);
    connect(shader_studio->active_asset_combo, &QComboBox::currentIndexChanged, shader_studio,
            &ShaderStudioWidget::on_asset_selected);
    connect(shader_studio->active_asset_combo, &QComboBox::currentIndexChanged, this,
            [this](int i) {
                if (active_asset_combo->currentIndex() != i)
                    active_asset_combo->setCurrentIndex(i);
            });
    _selectors_filled = true;
}

void ZentileApp::_on_products_replaced()
{
    // Nothing was handed over yet: the next load fills the selectors.
    if (!_selectors_filled)
        return;
    if (project_assets.empty()) {
        const QSignalBlocker block(active_asset_combo);
        active_asset_combo->clear();
        _last_active_asset_idx = -1;
        staging_tab->set_project_assets(project_assets);
        shader_studio->set_project_assets(project_assets);
        return;
    }
    // The removed product's working state is dropped; product 0 becomes active
    // everywhere, with its own stored state, as after a load.
    _populate_product_selectors();
    _on_mask_designer_asset_changed(0);
}

void ZentileApp::_on_mask_designer_asset_changed(int index)
{
    if (index < 0 || index >= static_cast<int>(project_assets.size()))
        return;
    select_quietly(*active_asset_combo, index);
    _last_active_asset_idx = index;
    _refresh_product_thumbnail();
}

void ZentileApp::_refresh_product_thumbnail()
{
    if (product_thumbnail)
        product_thumbnail->update();
}

void ZentileApp::_update_generate_button()
{
    bool any = false;
    for (int i = 0; i < group_list->topLevelItemCount() && !any; ++i)
        any = group_list->topLevelItem(i)->childCount() > 0;
    btn_generate->setEnabled(any);
}

void ZentileApp::_populate_element_tree()
{
    // The element tree fills itself from the colour analyser once it exists.
}

void ZentileApp::_apply_bridge_clip_corrections()
{
    const QString loaded = file_path_label->text();
    if (loaded.isEmpty() || !QFileInfo(loaded).isFile())
        return;
    const QString manifest = companion_manifest_path(loaded);
    if (!QFileInfo::exists(manifest))
        return;
    try {
        const BridgeManifest bridge(manifest);
        log_line("[Bridge]", "Manifest loaded: " + std::to_string(bridge.layer_count) + " layers");
        if (color_extractor) {
            color_extractor->apply_manifest_clip_bounds(bridge);
            _populate_element_tree();
            status_bar->setText(
                QStringLiteral("✦ Illustrator Bridge: clipping corrections applied from manifest"));
        }
    } catch (const std::exception &e) {
        log_line("[Bridge]", std::string("Failed to apply clip corrections: ") + e.what());
    }
}

} // namespace zentile
