#pragma once
// A small label document for the preview sites' tests, opened as the export's
// document view.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/analysis/page_elements.h"
#include "core/export/extractor_export_document.h"
#include "core/raster/image_files.h"

#include "../../support/pdf_builder.h"

#include <QImage>

#include <memory>
#include <string>

namespace zentile::test {

inline const char *kRedInk = "Fill (1.00,0.00,0.00)";
inline const char *kBlackInk = "Fill (0.00,0.00,0.00)";
inline const char *kBlueInk = "Fill (0.00,0.00,1.00)";

// Page 200 x 100, display coordinates (y down): red square x 20..60, y 40..80; blue
// rectangle x 100..160, y 20..50; black square x 170..190, y 10..30.
inline QString build_label_pdf(const QString &path)
{
    PdfBuilder b;
    PdfPageSpec page;
    page.content = "1 0 0 rg 20 20 40 40 re f\n"
                   "0 0 1 rg 100 50 60 30 re f\n"
                   "0 0 0 rg 170 70 20 20 re f\n";
    b.add_page(page);
    return b.save(path);
}

template <class Doc = ExtractorExportDocument>
struct OpenedDocument
{
    std::unique_ptr<AIExtractor> extractor;
    std::unique_ptr<ColorExtractor> colors;
    std::unique_ptr<Doc> doc;

    // The id of the first element of the ink, "" when none.
    [[nodiscard]] std::string element_of(const char *key) const
    {
        for (const ElementPtr &e : colors->elements)
            if (e->color_key == key)
                return e->id;
        return {};
    }
};

template <class Doc = ExtractorExportDocument>
OpenedDocument<Doc> open_document(const QString &pdf)
{
    OpenedDocument<Doc> d;
    d.extractor = std::make_unique<AIExtractor>(pdf);
    d.colors = std::make_unique<ColorExtractor>(d.extractor->doc);
    d.doc = std::make_unique<Doc>(*d.extractor, *d.colors);
    return d;
}

// A grey PNG of one value (an earlier run's mask, say).
inline void write_grey_png(const QString &path, QSize size, uchar value)
{
    QImage img(size, QImage::Format_Grayscale8);
    img.fill(value);
    write_png_file(img, path);
}

} // namespace zentile::test
