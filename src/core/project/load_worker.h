#pragma once
// The document load's worker thread: opens the source and analyses page 0 off the
// GUI thread, then hands both analysers over in one queued signal.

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
    explicit LoadWorker(const QString &file_path, QObject *parent = nullptr);

    // The file being loaded, as given.
    const QString file_path;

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
};

} // namespace zentile
