#include "core/pdf/page_part.h"

#include "core/pdf/pdf_call.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zentile {

namespace {

// The whole areas of images, shadings and tilings, clips and masks aside, and of
// what soft masks draw (rasterised from where their area starts too).
struct SampledArea
{
    fz_device super;
    fz_rect area;
    int in_mask;
};

void add_area(fz_device *dev, fz_rect r)
{
    auto *d = reinterpret_cast<SampledArea *>(dev);
    d->area = fz_union_rect(d->area, r);
}

void area_fill_image(fz_context *, fz_device *dev, fz_image *, fz_matrix ctm, float, fz_color_params)
{
    add_area(dev, fz_transform_rect(fz_unit_rect, ctm));
}

void area_fill_image_mask(fz_context *, fz_device *dev, fz_image *, fz_matrix ctm, fz_colorspace *,
                          const float *, float, fz_color_params)
{
    add_area(dev, fz_transform_rect(fz_unit_rect, ctm));
}

void area_clip_image_mask(fz_context *, fz_device *dev, fz_image *, fz_matrix ctm, fz_rect)
{
    add_area(dev, fz_transform_rect(fz_unit_rect, ctm));
}

void area_fill_shade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm, float, fz_color_params)
{
    add_area(dev, fz_bound_shade(ctx, shade, ctm)); // infinite when extended
}

bool in_mask(fz_device *dev)
{
    return reinterpret_cast<SampledArea *>(dev)->in_mask > 0;
}

void area_fill_path(fz_context *ctx, fz_device *dev, const fz_path *path, int, fz_matrix ctm, fz_colorspace *,
                    const float *, float, fz_color_params)
{
    if (in_mask(dev))
        add_area(dev, fz_bound_path(ctx, path, nullptr, ctm));
}

void area_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke,
                      fz_matrix ctm, fz_colorspace *, const float *, float, fz_color_params)
{
    if (in_mask(dev))
        add_area(dev, fz_bound_path(ctx, path, stroke, ctm));
}

void area_fill_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *,
                    const float *, float, fz_color_params)
{
    if (in_mask(dev))
        add_area(dev, fz_bound_text(ctx, text, nullptr, ctm));
}

void area_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                      fz_matrix ctm, fz_colorspace *, const float *, float, fz_color_params)
{
    if (in_mask(dev))
        add_area(dev, fz_bound_text(ctx, text, stroke, ctm));
}

void area_begin_mask(fz_context *, fz_device *dev, fz_rect, int, fz_colorspace *, const float *,
                     fz_color_params)
{
    ++reinterpret_cast<SampledArea *>(dev)->in_mask;
}

void area_end_mask(fz_context *, fz_device *dev)
{
    --reinterpret_cast<SampledArea *>(dev)->in_mask;
}

int area_begin_tile(fz_context *, fz_device *dev, fz_rect area, fz_rect, float, float, fz_matrix, int)
{
    add_area(dev, area);
    return 0;
}

fz_irect pixels_of(fz_rect r)
{
    // outward, a pixel more for MuPDF's rounding
    if (fz_is_empty_rect(r))
        return fz_empty_irect;
    fz_irect i = fz_irect_from_rect(r);
    return fz_expand_irect(i, 1);
}

} // namespace

PagePart render_page_part(const PdfDocument &doc, double dpi, PdfColorSpace colorspace, int page_number)
{
    const fz_matrix ctm = render_scale(dpi);
    PdfDocument::Lock guard = doc.lock();
    PdfPage page(doc, page_number);
    fz_context *ctx = pdf_context();
    fz_page *fzpage = page.fz();
    fz_colorspace *cs = colorspace == PdfColorSpace::gray ? fz_device_gray(ctx) : fz_device_rgb(ctx);
    fz_irect frame{};
    pdf_call(ctx, [&] { frame = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, fzpage), ctm)); });
    check_render_area(frame.x1 - frame.x0, frame.y1 - frame.y0, fz_colorspace_n(ctx, cs) + 1, dpi);

    // the sampled areas first: when they cover the page, so does the box
    fz_rect sampled_area = fz_empty_rect;
    fz_rect drawn = fz_empty_rect;
    SampledArea *sampled = nullptr;
    fz_device *dev = nullptr;
    fz_var(sampled);
    fz_var(dev);
    fz_try(ctx)
    {
        sampled = fz_new_derived_device(ctx, SampledArea);
        sampled->area = fz_empty_rect;
        sampled->in_mask = 0;
        sampled->super.fill_path = area_fill_path;
        sampled->super.stroke_path = area_stroke_path;
        sampled->super.fill_text = area_fill_text;
        sampled->super.stroke_text = area_stroke_text;
        sampled->super.begin_mask = area_begin_mask;
        sampled->super.end_mask = area_end_mask;
        sampled->super.fill_image = area_fill_image;
        sampled->super.fill_image_mask = area_fill_image_mask;
        sampled->super.clip_image_mask = area_clip_image_mask;
        sampled->super.fill_shade = area_fill_shade;
        sampled->super.begin_tile = area_begin_tile;
        fz_run_page(ctx, fzpage, &sampled->super, ctm, nullptr);
        fz_close_device(ctx, &sampled->super);
        sampled_area = sampled->area;
        if (!fz_contains_rect(sampled_area, fz_rect_from_irect(frame))) {
            dev = fz_new_bbox_device(ctx, &drawn);
            fz_run_page(ctx, fzpage, dev, ctm, nullptr);
            fz_close_device(ctx, dev);
        }
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, sampled ? &sampled->super : nullptr);
        fz_drop_device(ctx, dev);
        dev = nullptr;
    }
    fz_catch(ctx)
    {
        throw_caught_error(ctx);
    }

    fz_irect box = pixels_of(drawn);
    const fz_irect more = pixels_of(sampled_area);
    if (!fz_is_empty_irect(more))
        box = fz_is_empty_irect(box) ? more
                                     : fz_irect{std::min(box.x0, more.x0), std::min(box.y0, more.y0),
                                                std::max(box.x1, more.x1), std::max(box.y1, more.y1)};
    box = fz_intersect_irect(box, frame);
    if (fz_is_empty_irect(box)) // nothing drawn: one transparent pixel
        box = fz_irect{frame.x0, frame.y0, frame.x0 + 1, frame.y0 + 1};

    fz_pixmap *pix = nullptr;
    pdf_call(ctx, [&] {
        pix = fz_new_pixmap_with_bbox(ctx, cs, box, nullptr, 1);
        fz_clear_pixmap(ctx, pix);
    });
    const PdfPixmap rendered(pix);
    draw_on_pixmap(ctx, pix, ctm,
                   [&](fz_device *device) { fz_run_page(ctx, fzpage, device, fz_identity, nullptr); });
    return {rendered.to_qimage(), QPoint(box.x0 - frame.x0, box.y0 - frame.y0),
            QSize(frame.x1 - frame.x0, frame.y1 - frame.y0)};
}

} // namespace zentile
