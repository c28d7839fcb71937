#pragma once
// A small label document loaded into a project state, for the group panes' tests.

#include "core/project/project_state.h"

#include "../../core/masks/preview_documents.h"
#include "../../support/test_support.h"

#include <memory>
#include <string>

namespace zentile::test {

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
