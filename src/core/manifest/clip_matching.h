#pragma once
// The application's own box matchings in 64-bit floats: the best clipping path for
// one image and the image a manifest clip box clips. The engine has its own 32-bit
// versions; results may differ within rounding of a threshold or a tie.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentile {

// A box in page points, y downwards, as the matchings read it.
struct ClipBox
{
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    bool operator==(const ClipBox &) const = default;
};

// (y1 - y0) * (x1 - x0), with no absolute value.
[[nodiscard]] double box_area(const ClipBox &b);

// The intersection, or no value when it is empty (touching boxes do not
// intersect; NaN coordinates never give one).
[[nodiscard]] std::optional<ClipBox> box_intersection(const ClipBox &a, const ClipBox &b);

// "(x0, y0, x1, y1)" with the shortest round-trip reals, for console lines.
[[nodiscard]] std::string box_text(const ClipBox &b);

// Link rule: among clips in order, the highest score overlap * (1 / max(ratio, 0.01))
// with at least half of the clip on the image; the first on equal scores; -1 for none.
[[nodiscard]] int best_clip_for_image(const ClipBox &image, std::span<const ClipBox> clips);

// Manifest rule: among images in order, the largest intersection covering more than
// half of the clip box; the first on equal intersections; -1 for none.
[[nodiscard]] int best_image_for_clip(const ClipBox &clip, std::span<const ClipBox> images);

// The two rules over whole lists, one result per row of the first list.
[[nodiscard]] std::vector<int> best_clips_for_images(std::span<const ClipBox> images,
                                                     std::span<const ClipBox> clips);
[[nodiscard]] std::vector<int> best_images_for_clips(std::span<const ClipBox> clips,
                                                     std::span<const ClipBox> images);

} // namespace zentile
