#include "core/manifest/clip_matching.h"

#include "core/util/numbers.h"

#include <cmath>

namespace zentile {

double box_area(const ClipBox &b)
{
    return (b.y1 - b.y0) * (b.x1 - b.x0);
}

std::optional<ClipBox> box_intersection(const ClipBox &a, const ClipBox &b)
{
    // max/min would drop a NaN operand and let a NaN box intersect.
    for (double v : {a.x0, a.y0, a.x1, a.y1, b.x0, b.y0, b.x1, b.y1})
        if (std::isnan(v))
            return std::nullopt;
    const ClipBox r{a.x0 < b.x0 ? b.x0 : a.x0, a.y0 < b.y0 ? b.y0 : a.y0, b.x1 < a.x1 ? b.x1 : a.x1,
                    b.y1 < a.y1 ? b.y1 : a.y1};
    if (!(r.x0 < r.x1 && r.y0 < r.y1))
        return std::nullopt;
    return r;
}

std::string box_text(const ClipBox &b)
{
    return "(" + repr_double(b.x0) + ", " + repr_double(b.y0) + ", " + repr_double(b.x1) + ", " +
           repr_double(b.y1) + ")";
}

int best_clip_for_image(const ClipBox &image, std::span<const ClipBox> clips)
{
    const double image_area = box_area(image);
    // Written as a negated test so that a NaN area is turned away along with zero and negative
    // ones.
    if (!(image_area > 0.0))
        return -1;
    double best_score = -1.0;
    int best = -1;
    for (size_t j = 0; j < clips.size(); ++j) {
        const double clip_area = box_area(clips[j]);
        if (!(clip_area > 0.0))
            continue;
        const auto inter = box_intersection(image, clips[j]);
        if (!inter)
            continue;
        const double overlap = box_area(*inter) / clip_area;
        if (!(overlap >= 0.5))
            continue;
        const double ratio = clip_area / image_area;
        // The floor caps the score at 100. A 50x50 clip inside a 100x100 image has ratio 0.25 and
        // scores 4, beating a full-size clip, which scores 1.
        const double floored = ratio >= 0.01 ? ratio : 0.01;
        const double score = overlap * (1.0 / floored);
        if (score > best_score) {
            best_score = score;
            best = static_cast<int>(j);
        }
    }
    return best;
}

int best_image_for_clip(const ClipBox &clip, std::span<const ClipBox> images)
{
    const double clip_area = box_area(clip);
    if (!(clip_area > 0.0))
        return -1;
    double best_area = 0.0;
    int best = -1;
    for (size_t j = 0; j < images.size(); ++j) {
        const auto inter = box_intersection(clip, images[j]);
        if (!inter)
            continue;
        const double inter_area = box_area(*inter);
        const double coverage = inter_area / clip_area;
        // A coverage of exactly 0.5 fails here, although the same pair passes the limit in
        // best_clip_for_image.
        if (coverage > 0.5 && inter_area > best_area) {
            best_area = inter_area;
            best = static_cast<int>(j);
        }
    }
    return best;
}

std::vector<int> best_clips_for_images(std::span<const ClipBox> images, std::span<const ClipBox> clips)
{
    std::vector<int> out;
    out.reserve(images.size());
    for (const ClipBox &img : images)
        out.push_back(best_clip_for_image(img, clips));
    return out;
}

std::vector<int> best_images_for_clips(std::span<const ClipBox> clips, std::span<const ClipBox> images)
{
    std::vector<int> out;
    out.reserve(clips.size());
    for (const ClipBox &c : clips)
        out.push_back(best_image_for_clip(c, images));
    return out;
}

} // namespace zentile
