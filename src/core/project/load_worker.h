#pragma once
// The document load's worker thread: opens the source and analyses page 0 off the
// GUI thread, then hands both analysers over in one queued signal.

#include <QImage>
#include <QString>
#include <QThread>

#include <memory>

namespace zentile {

class AIExtractor;
class ColorExtractor;

class LoadWorker : public QThread
{
    Q_OBJECT
public:
    // preview_dir: when not empty, the worker also renders page 0 at 150 dpi with
    // alpha into a PNG file of its own there, so that the GUI thread only shows it.
    explicit LoadWorker(const QString &file_path, const QString &preview_dir = {}, QObject *parent = nullptr);

    // The file being loaded, as given.
    const QString file_path;
    const QString preview_dir;

    // Written before loaded is emitted, read by its receiver: the rendered base
    // preview (a file in preview_dir and the same image), or the render's failure.
    QString base_preview_file;
    QImage base_preview_image;
    QString base_preview_error;

signals:
    // Emitted at 10, 50 and 100 percent with the step's text (percent first).
    void progress(int percent, const QString &message);
    // Emitted once both analysers are built; the worker no longer touches them.
    // (Named apart from QThread::finished, which still ends every run.)
    void loaded(std::shared_ptr<zentile::AIExtractor> extractor,
                std::shared_ptr<zentile::ColorExtractor> colors);
    // Emitted instead of loaded when opening or analysing fails, with the reason.
    void error(const QString &message);

protected:
    // Catches every failure: nothing escapes the thread function.
    void run() override;

private:
    void _render_base_preview(const AIExtractor &extractor);
};

} // namespace zentile
