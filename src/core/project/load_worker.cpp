#include "core/project/load_worker.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/pdf/pdf_document.h"
#include "core/raster/image_files.h"
#include "core/util/memory.h"

#include <exception>

namespace zentile {

LoadWorker::LoadWorker(const QString &path, const QString &dir, QObject *parent)
    : QThread(parent), file_path(path), preview_dir(dir)
{
    qRegisterMetaType<std::shared_ptr<AIExtractor>>();
    qRegisterMetaType<std::shared_ptr<ColorExtractor>>();
}

void LoadWorker::run()
{
    const OperationBuffers buffers;
    try {
        emit progress(10, QStringLiteral("Analyzing Layers..."));
        auto extractor = std::make_shared<AIExtractor>(file_path);
        emit progress(50, QStringLiteral("Analyzing Spot Colors..."));
        auto colors = std::make_shared<ColorExtractor>(extractor->doc);
        if (!preview_dir.isEmpty())
            _render_base_preview(*extractor);
        emit progress(100, QStringLiteral("Ready"));
        emit loaded(std::move(extractor), std::move(colors));
    } catch (const std::exception &e) {
        emit error(QString::fromUtf8(e.what()));
    } catch (...) {
        emit error(QStringLiteral("unknown failure"));
    }
}

void LoadWorker::_render_base_preview(const AIExtractor &extractor)
{
    try {
        const PdfPixmap pix = render_page_pixmap(*extractor.doc, 150.0, true);
        // a name of this worker's own: a superseded load may still be writing
        const QString file =
            preview_dir +
            QStringLiteral("/base_preview.%1.part.png").arg(reinterpret_cast<quintptr>(this), 0, 16);
        base_preview_image = pix.to_qimage();
        write_png_file(base_preview_image, file);
        base_preview_file = file;
    } catch (const std::exception &e) {
        base_preview_error = QString::fromUtf8(e.what());
    }
}

} // namespace zentile
