#pragma once
// AIExtractor: the open source artwork (PDF, or .ai saved with PDF compatibility),
// its layer records and the layer masks.

#include "core/pdf/page_part.h"
#include "core/pdf/pdf_document.h"
#include "core/util/records.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace zentile {

class AIExtractor
{
public:
    // Opens file_path (MuPDF recognises the type from the file) and reads its layers:
    // the layer UI list when it has entries (ids are entry numbers), else the
    // optional-content groups (ids are object numbers). Throws PdfError when the file
    // cannot be opened or has no page 0. Any thread.
    explicit AIExtractor(const QString &file_path);
    ~AIExtractor();

    // metadata itself ({"layers": [...]}), not a copy.
    [[nodiscard]] Json &get_info() { return metadata; }

    // Renders page 0 with only the layer layer_id visible (an integer id of a layer
    // record; a text id such as "group_3" matches no layer, leaving only unlayered
    // content) from a private copy of the document, into the PNG file output_path:
    // grey when the lower-cased path contains "mask" and not "preview", else RGB,
    // always with alpha. When switching or rendering the copy fails, prints
    // "Render Failed for layer <id>: <error>" and writes the shared document's page
    // as it is instead. Returns output_path. Throws PdfError when the copy cannot be
    // made or the fallback fails. Any thread.
    QString export_layer_mask(const Json &layer_id, const QString &output_path, double dpi = 150) const;
    // The same rendering as an image without a file (RGBA8888, see PdfPixmap::to_qimage),
    // grey or RGB as asked. Any thread.
    [[nodiscard]] QImage render_layer_mask(const Json &layer_id, double dpi, PdfColorSpace colorspace) const;
    // The same image drawn over the box of what the layer draws (page_part.h).
    [[nodiscard]] PagePart render_layer_mask_part(const Json &layer_id, double dpi,
                                                  PdfColorSpace colorspace) const;

    // The path as passed to the constructor.
    QString file_path;
    // The open document; lock it (PdfDocument::lock) around direct MuPDF use.
    std::shared_ptr<PdfDocument> doc;
    // {"layers": [layer records]}
    Json metadata;

private:
    void _read_layers();
    // Renders the layer from a private copy, or the shared page when that fails, and
    // passes the pixmap to use (a failure of use on the copy also falls back).
    void _with_layer_render(const Json &layer_id, double dpi, PdfColorSpace cs,
                            const std::function<void(const PdfPixmap &)> &use) const;
    // The same with the document to render: the copy, or the shared one.
    void _with_layer_document(const Json &layer_id, const std::function<void(const PdfDocument &)> &use) const;
};

// True when a mask written to path is grey: the lower-cased path contains "mask"
// and does not contain "preview".
[[nodiscard]] bool layer_mask_is_gray(const QString &path);

} // namespace zentile
