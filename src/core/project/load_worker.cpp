#include "core/project/load_worker.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"

#include <exception>

namespace zentile {

LoadWorker::LoadWorker(const QString &path, QObject *parent) : QThread(parent), file_path(path)
{
    qRegisterMetaType<std::shared_ptr<AIExtractor>>();
    qRegisterMetaType<std::shared_ptr<ColorExtractor>>();
}

void LoadWorker::run()
{
    try {
        emit progress(10, QStringLiteral("Analyzing Layers..."));
        auto extractor = std::make_shared<AIExtractor>(file_path);
        emit progress(50, QStringLiteral("Analyzing Spot Colors..."));
        auto colors = std::make_shared<ColorExtractor>(extractor->doc);
        emit progress(100, QStringLiteral("Ready"));
        emit loaded(std::move(extractor), std::move(colors));
    } catch (const std::exception &e) {
        emit error(QString::fromUtf8(e.what()));
    } catch (...) {
        emit error(QStringLiteral("unknown failure"));
    }
}

} // namespace zentile
