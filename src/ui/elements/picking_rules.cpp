#include "ui/elements/picking_rules.h"

#include "core/analysis/color_extractor.h"

#include <algorithm>
#include <unordered_set>

namespace zentile {

std::optional<Rect> own_box(const ElementRecord &element)
{
    if (element.type == "path" && element.draw_cmd)
        return element.draw_cmd->rect;
    if (element.type == "text" && element.span)
        return element.span->bbox;
    return std::nullopt;
}

NormBox normalised_box(const Rect &box, PageSize page)
{
    return {box.x0 / page.width, box.y0 / page.height, box.x1 / page.width, box.y1 / page.height};
}

std::vector<std::string> marquee_picks(const ColorExtractor &colors, PickMode mode, PageSize page, double nx1,
                                       double ny1, double nx2, double ny2)
{
    const double w = page.width, h = page.height;
    const double marquee_area = (nx2 - nx1) * w * (ny2 - ny1) * h;
    const double page_area = w * h;
    std::vector<std::string> picks;
    std::unordered_set<std::string> seen;
    for (const ElementHit &hit : colors.get_elements_in_rect(nx1 * w, ny1 * h, nx2 * w, ny2 * h)) {
        const ElementRecord &e = *hit.second;
        const std::optional<Rect> box = own_box(e);
        if (box) {
            // the drawing's own width times height, as the box stands
            const double area = box->width() * box->height();
            if (area > 0.5 * page_area || (marquee_area > 0 && area > 10 * marquee_area))
                continue;
        } else if (mode == PickMode::elements) {
            continue;
        }
        const std::string &pick = mode == PickMode::inks ? e.color_key : e.id;
        if (seen.insert(pick).second)
            picks.push_back(pick);
    }
    return picks;
}

std::vector<NormBox> ink_highlight_boxes(const ColorExtractor &colors, const std::vector<std::string> &keys,
                                         PageSize page, std::size_t cap)
{
    std::vector<NormBox> boxes;
    for (const std::string &key : keys) {
        const auto bucket = std::find_if(colors.colors.begin(), colors.colors.end(),
                                         [&](const auto &c) { return c.first == key; });
        if (bucket == colors.colors.end())
            continue;
        for (const ElementPtr &e : bucket->second.items) {
            if (const std::optional<Rect> box = own_box(*e)) {
                boxes.push_back(normalised_box(*box, page));
                if (boxes.size() > cap)
                    return boxes;
            }
        }
    }
    return boxes;
}

std::vector<NormBox> element_highlight_boxes(const ColorExtractor &colors, const std::vector<std::string> &ids,
                                             PageSize page)
{
    std::vector<NormBox> boxes;
    boxes.reserve(ids.size());
    for (const std::string &id : ids) {
        const ElementPtr e = colors.get_element_by_id(id);
        if (!e)
            continue;
        if (const std::optional<Rect> box = colors.get_effective_rect(*e))
            boxes.push_back(normalised_box(*box, page));
    }
    return boxes;
}

} // namespace zentile
