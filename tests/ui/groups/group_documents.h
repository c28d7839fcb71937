#pragma once
// A small label document loaded into a project state, for the group panes' tests.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/analysis/page_elements.h"
#include "core/project/project_state.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <memory>
#include <string>

namespace zentile::test {

inline const char *kRedInk = "Fill (1.00,0.00,0.00)";
inline const char *kBlackInk = "Fill (0.00,0.00,0.00)";

// Page 200 x 100 (display y down): red square x 20..60, y 40..80; black square
// x 170..190, y 10..30.
inline QString build_group_label_pdf(const QString &path)
{
    PdfBuilder b;
    PdfPageSpec page;
    page.content = "1 0 0 rg 20 20 40 40 re f\n"
                   "0 0 0 rg 170 70 20 20 re f\n";
    b.add_page(page);
    return b.save(path);
}

// Opens the document into the state as a finished load would.
inline void load_into(ProjectState &state, const QString &pdf)
{
    auto extractor = std::make_shared<AIExtractor>(pdf);
    auto colors = std::make_shared<ColorExtractor>(extractor->doc);
    state.set_document(extractor, colors, pdf);
}

inline Json ink_entry(const char *key)
{
    return Json{{"id", key}, {"name", key}, {"type", "Color"}};
}

inline Json group_record(const char *name, Json layers)
{
    return Json{{"name", name}, {"layers", std::move(layers)}};
}

} // namespace zentile::test
