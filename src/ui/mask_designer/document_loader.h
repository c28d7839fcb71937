#pragma once
// The document load of the mask designer: starts the load worker, reports its
// progress and failure, and on its finish shows the document in the page (base
// preview, ink list, cut-line snap rectangles, manifest clip corrections).

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace zentile {

class AIExtractor;
class ColorExtractor;
class LoadWorker;
class MaskDesignerPage;
class ProjectState;
class Services;

class DocumentLoader : public QObject
{
    Q_OBJECT
public:
    DocumentLoader(ProjectState &state, Services &services, MaskDesignerPage &page, QObject *parent = nullptr);
    // Waits for every worker still running, superseded ones included.
    ~DocumentLoader() override;

    // Starts a load on a worker thread; a load started while another runs supersedes
    // it (the earlier worker finishes unseen).
    void load_pdf(const QString &path);
    // "[{val}%] {msg}" for 0 < val < 100, else msg; the progress bar takes val.
    void update_load_progress(int val, const QString &msg);
    // Shows a finished load (GUI thread).
    void on_load_finished(std::shared_ptr<AIExtractor> extractor, std::shared_ptr<ColorExtractor> colors);
    // A failed load: "Error: <message>", progress bar hidden, cursor restored; the
    // source path returns to the loaded document's and the start flag is cleared.
    void _on_load_error(const QString &message);
    // Clip corrections from <folder>/<base name>_Zentile/manifest.json, when present.
    void _apply_bridge_clip_corrections();

    // The newest load; null when none runs.
    [[nodiscard]] LoadWorker *load_worker() const { return _load_worker; }
    // Set by the project start; the next finish or failure clears it.
    [[nodiscard]] bool just_started_project() const { return _just_started_project; }
    void mark_project_start() { _just_started_project = true; }

signals:
    // Emitted when the element tree must be filled again from the colour analyser
    // (after a load and after the manifest's clip corrections).
    void element_tree_stale();
    // Emitted at the very end of a finished load; from_start is true when the load
    // came from the project start.
    void load_finished(bool from_start);

private:
    void _end_wait_cursor();

    ProjectState &_state;
    Services &_services;
    MaskDesignerPage &_page;
    LoadWorker *_load_worker = nullptr;
    bool _just_started_project = false;
    // Every worker not yet ended, also superseded ones; waited for on destruction.
    std::vector<LoadWorker *> _workers;
    int _wait_cursors = 0; // wait cursors set by load_pdf and not yet given back
};

} // namespace zentile
