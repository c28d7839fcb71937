// Box matchings in 32-bit floats: the best clipping path per placed image, and the
// placed image per manifest clip box. Every comparison is written so that a NaN
// operand never accepts.

#include "nodrix_internal.h"
#include "nodrix_ops.h"

#include <cmath>
#include <string>

namespace nodrix {

namespace {

struct Box
{
    float x0, y0, x1, y1;
};

Box box_at(const nodrix_array &a, int64_t row) noexcept
{
    return {f32_at(a, row, 0), f32_at(a, row, 1), f32_at(a, row, 2), f32_at(a, row, 3)};
}

// No absolute value: an inverted box has a positive area.
float area(const Box &b) noexcept
{
    return (b.y1 - b.y0) * (b.x1 - b.x0);
}

bool has_nan(const Box &b) noexcept
{
    return std::isnan(b.x0) || std::isnan(b.y0) || std::isnan(b.x1) || std::isnan(b.y1);
}

float max_f(float a, float b) noexcept
{
    return a < b ? b : a;
}
float min_f(float a, float b) noexcept
{
    return b < a ? b : a;
}

// The intersection area, or a negative value when the intersection is empty
// (touching boxes do not intersect, a box with a NaN coordinate intersects nothing).
float intersection_area(const Box &a, const Box &b) noexcept
{
    // max/min would drop a NaN operand and let a NaN box intersect.
    if (has_nan(a) || has_nan(b))
        return -1.0f;
    const float x0 = max_f(a.x0, b.x0);
    const float y0 = max_f(a.y0, b.y0);
    const float x1 = min_f(a.x1, b.x1);
    const float y1 = min_f(a.y1, b.y1);
    if (x0 >= x1 || y0 >= y1)
        return -1.0f;
    return (y1 - y0) * (x1 - x0);
}

void check_boxes(const char *operation, const char *first_name, const nodrix_array *first,
                 const char *second_name, const nodrix_array *second, const int32_t *result,
                 int64_t result_length)
{
    const ArraySpec a{first_name, first, NODRIX_FLOAT32, 2};
    const ArraySpec b{second_name, second, NODRIX_FLOAT32, 2};
    check_arrays(operation, {a, b});
    check_row_width(a, 4);
    check_row_width(b, 4);
    if (result_length != rows(*first) || (result_length > 0 && !result))
        throw Failure{NODRIX_E_VALUE, std::string(operation) + ": result holds " +
                                          std::to_string(result_length) + " entries; expected " +
                                          std::to_string(rows(*first))};
}

} // namespace

int32_t find_best_clipping_paths(const nodrix_array *img_boxes, const nodrix_array *clip_boxes, int32_t *result,
                                 int64_t result_length, char *message, size_t message_capacity) noexcept
{
    return guarded(message, message_capacity, [&] {
        check_boxes("find_best_clipping_paths", "img_boxes", img_boxes, "clip_boxes", clip_boxes, result,
                    result_length);
        const int64_t n = rows(*img_boxes);
        const int64_t m = rows(*clip_boxes);
        const float ratio_floor = 0.01f;
        for (int64_t i = 0; i < n; ++i) {
            result[i] = -1;
            const Box img = box_at(*img_boxes, i);
            const float img_area = area(img);
            if (!(img_area > 0.0f))
                continue;
            float best_score = -1.0f;
            int32_t best = -1;
            for (int64_t j = 0; j < m; ++j) {
                const Box clip = box_at(*clip_boxes, j);
                const float clip_area = area(clip);
                if (!(clip_area > 0.0f))
                    continue;
                const float inter = intersection_area(img, clip);
                if (inter < 0.0f)
                    continue;
                const float overlap = inter / clip_area;
                if (overlap < 0.5f)
                    continue;
                const float ratio = clip_area / img_area;
                const float floored = ratio >= ratio_floor ? ratio : ratio_floor;
                const float score = overlap / floored;
                if (score > best_score) {
                    best_score = score;
                    best = static_cast<int32_t>(j);
                }
            }
            result[i] = best;
        }
    });
}

int32_t match_manifest_clips_to_images(const nodrix_array *manifest_clips, const nodrix_array *img_boxes,
                                       int32_t *result, int64_t result_length, char *message,
                                       size_t message_capacity) noexcept
{
    return guarded(message, message_capacity, [&] {
        check_boxes("match_manifest_clips_to_images", "manifest_clips", manifest_clips, "img_boxes", img_boxes,
                    result, result_length);
        const int64_t n = rows(*manifest_clips);
        const int64_t m = rows(*img_boxes);
        for (int64_t i = 0; i < n; ++i) {
            result[i] = -1;
            const Box clip = box_at(*manifest_clips, i);
            const float clip_area = area(clip);
            if (!(clip_area > 0.0f))
                continue;
            float best_area = 0.0f;
            int32_t best = -1;
            for (int64_t j = 0; j < m; ++j) {
                const float inter = intersection_area(clip, box_at(*img_boxes, j));
                if (inter < 0.0f)
                    continue;
                const float coverage = inter / clip_area;
                if (coverage > 0.5f && inter > best_area) {
                    best_area = inter;
                    best = static_cast<int32_t>(j);
                }
            }
            result[i] = best;
        }
    });
}

} // namespace nodrix
