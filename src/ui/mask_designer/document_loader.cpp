#include "ui/mask_designer/document_loader.h"

#include "core/masks/member_cache.h"
#include "core/raster/image_files.h"
#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/manifest/bridge_manifest.h"
#include "core/pdf/pdf_document.h"
#include "core/project/load_steps.h"
#include "core/project/load_worker.h"
#include "core/project/project_state.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "ui/canvas/interactive_label.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/common/guarded.h"
#include "ui/common/services.h"
#include "ui/elements/ink_preview.h"
#include "ui/elements/source_pane.h"
#include "ui/groups/construction_pane.h"
#include "ui/mask_designer/mask_designer_page.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmap>
#include <QTabWidget>

#include <algorithm>
#include <exception>

namespace zentile {

namespace {

// Empties Zentile_Preview at once: the folder is renamed aside and the renamed one
// (with any left by an earlier run) is deleted on a worker, so the GUI thread never
// waits for thousands of member files to go. Without the rename it is deleted here.
void empty_preview_folder(const QString &temp)
{
    QDir dir(temp);
    const QString name = QStringLiteral("Zentile_Preview");
    const QString aside = name + QStringLiteral(".old-") +
                          QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-') +
                          QString::number(QRandomGenerator::global()->generate(), 16);
    if (dir.exists(name) && !dir.rename(name, aside))
        QDir(dir.filePath(name)).removeRecursively();
    const QStringList old = dir.entryList({name + QStringLiteral(".old-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    if (old.isEmpty())
        return;
    QStringList paths;
    for (const QString &o : old)
        paths << dir.filePath(o);
    (void)QtConcurrent::run([paths] {
        for (const QString &p : paths)
            QDir(p).removeRecursively();
    });
}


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

DocumentLoader::DocumentLoader(ProjectState &state, Services &services, MaskDesignerPage &page, QObject *parent)
    : QObject(parent), _state(state), _services(services), _page(page)
{
    connect(this, &DocumentLoader::element_tree_stale, this, [this] {
        guarded(_services, "populate_element_tree", [this] { _page.source_pane()->populate_element_tree(); });
    });
}

DocumentLoader::~DocumentLoader()
{
    // A thread object is never destroyed while its thread runs.
    for (LoadWorker *w : _workers) {
        w->disconnect(this);
        w->wait();
        delete w;
    }
    while (_wait_cursors > 0)
        _end_wait_cursor();
}

void DocumentLoader::load_pdf(const QString &path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++_wait_cursors;
    // The preview folder is emptied and made again; a failure only means the
    // finish reports the base render's failure.
    QString preview_dir;
    try {
        drop_member_files(); // none of the previous document's lands in the new folder
        empty_preview_folder(private_temp_dir());
        preview_dir = private_temp_subdir(QStringLiteral("Zentile_Preview"));
    } catch (const std::exception &e) {
        log_line("[UI]", std::string("preview folder: ") + e.what());
    }
    _state.set_source_path(path);
    _services.set_progress(0);
    _services.set_status(QStringLiteral("Initializing..."));

    auto *worker = new LoadWorker(path, preview_dir);
    _load_worker = worker;
    _workers.push_back(worker);
    // Only the newest worker reaches the window; a superseded one still gives back
    // its wait cursor when it ends.
    connect(
        worker, &LoadWorker::progress, this,
        [this, worker](int val, const QString &msg) {
            if (worker == _load_worker)
                guarded(_services, "update_load_progress", [&] { update_load_progress(val, msg); });
        },
        Qt::QueuedConnection);
    connect(
        worker, &LoadWorker::loaded, this,
        [this, worker](std::shared_ptr<AIExtractor> ex, std::shared_ptr<ColorExtractor> ce) {
            if (worker != _load_worker) {
                if (!worker->base_preview_file.isEmpty())
                    QFile::remove(worker->base_preview_file);
                _end_wait_cursor();
                return;
            }
            guarded(_services, "on_load_finished", [&] { on_load_finished(std::move(ex), std::move(ce)); });
        },
        Qt::QueuedConnection);
    connect(
        worker, &LoadWorker::error, this,
        [this, worker](const QString &msg) {
            if (worker != _load_worker) {
                _end_wait_cursor();
                return;
            }
            guarded(_services, "_on_load_error", [&] { _on_load_error(msg); });
        },
        Qt::QueuedConnection);
    connect(
        worker, &QThread::finished, this,
        [this, worker] {
            _workers.erase(std::remove(_workers.begin(), _workers.end(), worker), _workers.end());
            if (worker == _load_worker)
                _load_worker = nullptr;
            worker->deleteLater();
        },
        Qt::QueuedConnection);
    worker->start();
}

void DocumentLoader::_end_wait_cursor()
{
    if (_wait_cursors <= 0)
        return;
    --_wait_cursors;
    QApplication::restoreOverrideCursor();
}

void DocumentLoader::update_load_progress(int val, const QString &msg)
{
    _services.set_progress(val);
    _services.set_status(load_progress_text(val, msg));
}

void DocumentLoader::_on_load_error(const QString &message)
{
    _services.set_status(QStringLiteral("Error: ") + message);
    _services.set_progress(std::nullopt);
    _end_wait_cursor();
    // The source path returns to the document that is still loaded (or none), so a
    // second start for the failed file really loads it again.
    _state.set_source_path(_state.loaded_path());
    _just_started_project = false;
}

void DocumentLoader::on_load_finished(std::shared_ptr<AIExtractor> extractor,
                                      std::shared_ptr<ColorExtractor> colors)
{
    // Gives back the load's wait cursor and hides the bar also when a step throws.
    struct LoadEnd
    {
        DocumentLoader *loader;
        bool done = false;
        void finish()
        {
            if (done)
                return;
            done = true;
            loader->_services.set_progress(std::nullopt);
            loader->_end_wait_cursor();
        }
        ~LoadEnd() { finish(); }
    } end{this};

    InteractiveLabel *canvas = _page.workspace()->preview_label();
    QListWidget *color_list = _page.source_pane()->color_list();

    // 1. The state owns the analysers from here on.
    _state.set_document(std::move(extractor), std::move(colors), _state.source_path());
    const AIExtractor &ex = *_state.extractor();
    ColorExtractor &ce = *_state.colors();

    // 2.
    color_list->clear();
    _services.set_status(QStringLiteral("Rendering Base Preview..."));

    // 3. Base preview: page 0 at 150 dpi with alpha. The worker of this load
    // rendered it already; without its render (a direct call) it is made here.
    _state.set_base_preview_path({});
    try {
        const QString png = private_temp_subdir(QStringLiteral("Zentile_Preview")) +
                            QStringLiteral("/base_preview.png");
        LoadWorker *worker = _load_worker;
        if (worker && !worker->base_preview_error.isEmpty())
            throw Error(u8(worker->base_preview_error));
        if (worker && !worker->base_preview_file.isEmpty()) {
            QFile::remove(png);
            if (!QFile::rename(worker->base_preview_file, png))
                throw Error("cannot write " + u8(png));
            canvas->setPixmap(QPixmap::fromImage(worker->base_preview_image));
            worker->base_preview_image = QImage();
        } else {
            write_png_file(render_page_pixmap(*ex.doc, 150.0, true).to_qimage(), png);
            const QPixmap pix(png);
            if (pix.isNull())
                throw Error("cannot read back " + u8(png));
            canvas->setPixmap(pix);
        }
        _state.set_base_preview_path(png);
    } catch (const std::exception &e) {
        _services.set_status(QStringLiteral("Base render failed: ") + QString::fromUtf8(e.what()));
    }

    // 4.-5. Ink list, filled without repainting; then the element tree.
    const auto inks = ce.get_colors();
    populate_color_list(*color_list, ce);
    emit element_tree_stale();

    // 6. Cut-line snap rectangles.
    const PageBox page = ex.doc->page_rect(0);
    std::vector<QRectF> snaps;
    for (const SnapItem &item : cut_line_items(ce))
        if (const auto r = snap_rect_from_item(item, page.width(), page.height()))
            snaps.push_back(*r);
    canvas->snap_lines = snaps;
    _page.construction()->group_preview_label()->snap_lines = snaps;

    // 7.
    _apply_bridge_clip_corrections();

    // 8.
    _page.source_pane()->source_tabs()->setCurrentIndex(0);

    // 9.
    _services.set_status(
        QStringLiteral("Loaded. Found %1 colors, %2 elements.").arg(inks.size()).arg(ce.elements.size()));
    emit _state.document_loaded();
    end.finish();

    // 10.-11. Product selectors and the switch to the mask designer.
    const bool from_start = _just_started_project;
    _just_started_project = false;
    emit load_finished(from_start);
}

void DocumentLoader::_apply_bridge_clip_corrections()
{
    const QString loaded = _state.source_path();
    if (loaded.isEmpty() || !QFileInfo(loaded).isFile())
        return;
    const QString manifest = companion_manifest_path(loaded);
    if (!QFileInfo::exists(manifest))
        return;
    try {
        const BridgeManifest bridge(manifest);
        log_line("[Bridge]", "Manifest loaded: " + std::to_string(bridge.layer_count) + " layers");
        if (_state.colors()) {
            _state.colors()->apply_manifest_clip_bounds(bridge);
            emit element_tree_stale();
            _services.set_status(
                QStringLiteral("✦ Illustrator Bridge: clipping corrections applied from manifest"));
        }
    } catch (const std::exception &e) {
        log_failure("[Bridge]", std::string("Failed to apply clip corrections: ") + e.what(), e);
    }
}

} // namespace zentile
