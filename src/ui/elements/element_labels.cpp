#include "ui/elements/element_labels.h"

#include "core/util/numbers.h"
#include "core/util/text.h"

#include <cmath>

namespace zentile {

namespace {

// int() of a page size; a size that is not finite or beyond any page shows as 0
long long truncated(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 1e15)
        return 0;
    return py_int(v);
}

QString size_text(const Rect &r)
{
    return QStringLiteral("(%1x%2)").arg(truncated(r.width())).arg(truncated(r.height()));
}

} // namespace

QString element_type_label(const std::string &type)
{
    const std::u32string cps = code_points(qs(type));
    if (cps.empty())
        return {};
    return py_upper(from_code_points(cps.substr(0, 1))) + from_code_points(cps.substr(1));
}

QString element_label(const ElementRecord &e, int p)
{
    if (e.type == "path" && e.draw_cmd)
        return QStringLiteral("Path #%1 ").arg(p) + size_text(e.draw_cmd->rect);
    if (e.type == "text")
        return QStringLiteral("Text: \"") + left_code_points(e.span ? qs(e.span->text) : QString(), 20) +
               QStringLiteral("\"");
    if (e.type == "image" && e.bbox)
        return QStringLiteral("Image ") + size_text(*e.bbox);
    return QStringLiteral("Element #%1").arg(p);
}

} // namespace zentile
