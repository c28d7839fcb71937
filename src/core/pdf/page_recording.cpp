#include "core/pdf/page_recording.h"

#include "core/pdf/pdf_call.h"

namespace zentile {

namespace {

// Passes every call on to two devices: the list being recorded and another one.
struct tee_device
{
    fz_device super;
    fz_device *a;
    fz_device *b;
};

fz_device *first(fz_device *d)
{
    return reinterpret_cast<tee_device *>(d)->a;
}

fz_device *second(fz_device *d)
{
    return reinterpret_cast<tee_device *>(d)->b;
}

#define ZT_TEE(call)                \
    do {                            \
        fz_device *dev_ = first(d); \
        call;                       \
        dev_ = second(d);           \
        call;                       \
    } while (0)

void tee_fill_path(fz_context *ctx, fz_device *d, const fz_path *path, int even_odd, fz_matrix ctm,
                   fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    ZT_TEE(fz_fill_path(ctx, dev_, path, even_odd, ctm, cs, color, alpha, cp));
}
void tee_stroke_path(fz_context *ctx, fz_device *d, const fz_path *path, const fz_stroke_state *stroke,
                     fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    ZT_TEE(fz_stroke_path(ctx, dev_, path, stroke, ctm, cs, color, alpha, cp));
}
void tee_clip_path(fz_context *ctx, fz_device *d, const fz_path *path, int even_odd, fz_matrix ctm,
                   fz_rect scissor)
{
    ZT_TEE(fz_clip_path(ctx, dev_, path, even_odd, ctm, scissor));
}
void tee_clip_stroke_path(fz_context *ctx, fz_device *d, const fz_path *path, const fz_stroke_state *stroke,
                          fz_matrix ctm, fz_rect scissor)
{
    ZT_TEE(fz_clip_stroke_path(ctx, dev_, path, stroke, ctm, scissor));
}
void tee_fill_text(fz_context *ctx, fz_device *d, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                   const float *color, float alpha, fz_color_params cp)
{
    ZT_TEE(fz_fill_text(ctx, dev_, text, ctm, cs, color, alpha, cp));
}
void tee_stroke_text(fz_context *ctx, fz_device *d, const fz_text *text, const fz_stroke_state *stroke,
                     fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    ZT_TEE(fz_stroke_text(ctx, dev_, text, stroke, ctm, cs, color, alpha, cp));
}
void tee_clip_text(fz_context *ctx, fz_device *d, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    ZT_TEE(fz_clip_text(ctx, dev_, text, ctm, scissor));
}
void tee_clip_stroke_text(fz_context *ctx, fz_device *d, const fz_text *text, const fz_stroke_state *stroke,
                          fz_matrix ctm, fz_rect scissor)
{
    ZT_TEE(fz_clip_stroke_text(ctx, dev_, text, stroke, ctm, scissor));
}
void tee_ignore_text(fz_context *ctx, fz_device *d, const fz_text *text, fz_matrix ctm)
{
    ZT_TEE(fz_ignore_text(ctx, dev_, text, ctm));
}
void tee_fill_shade(fz_context *ctx, fz_device *d, fz_shade *shade, fz_matrix ctm, float alpha,
                    fz_color_params cp)
{
    ZT_TEE(fz_fill_shade(ctx, dev_, shade, ctm, alpha, cp));
}
void tee_fill_image(fz_context *ctx, fz_device *d, fz_image *image, fz_matrix ctm, float alpha,
                    fz_color_params cp)
{
    ZT_TEE(fz_fill_image(ctx, dev_, image, ctm, alpha, cp));
}
void tee_fill_image_mask(fz_context *ctx, fz_device *d, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                         const float *color, float alpha, fz_color_params cp)
{
    ZT_TEE(fz_fill_image_mask(ctx, dev_, image, ctm, cs, color, alpha, cp));
}
void tee_clip_image_mask(fz_context *ctx, fz_device *d, fz_image *image, fz_matrix ctm, fz_rect scissor)
{
    ZT_TEE(fz_clip_image_mask(ctx, dev_, image, ctm, scissor));
}
void tee_pop_clip(fz_context *ctx, fz_device *d)
{
    ZT_TEE(fz_pop_clip(ctx, dev_));
}
void tee_begin_mask(fz_context *ctx, fz_device *d, fz_rect area, int luminosity, fz_colorspace *cs,
                    const float *bc, fz_color_params cp)
{
    ZT_TEE(fz_begin_mask(ctx, dev_, area, luminosity, cs, bc, cp));
}
void tee_end_mask(fz_context *ctx, fz_device *d)
{
    ZT_TEE(fz_end_mask(ctx, dev_));
}
void tee_begin_group(fz_context *ctx, fz_device *d, fz_rect area, fz_colorspace *cs, int isolated, int knockout,
                     int blendmode, float alpha)
{
    ZT_TEE(fz_begin_group(ctx, dev_, area, cs, isolated, knockout, blendmode, alpha));
}
void tee_end_group(fz_context *ctx, fz_device *d)
{
    ZT_TEE(fz_end_group(ctx, dev_));
}
// Both devices always get the tile's content: neither reports a cached tile.
int tee_begin_tile(fz_context *ctx, fz_device *d, fz_rect area, fz_rect view, float xstep, float ystep,
                   fz_matrix ctm, int id)
{
    ZT_TEE((void)fz_begin_tile_id(ctx, dev_, area, view, xstep, ystep, ctm, id));
    return 0;
}
void tee_end_tile(fz_context *ctx, fz_device *d)
{
    ZT_TEE(fz_end_tile(ctx, dev_));
}
void tee_render_flags(fz_context *ctx, fz_device *d, int set, int clear)
{
    ZT_TEE(fz_render_flags(ctx, dev_, set, clear));
}
void tee_set_default_colorspaces(fz_context *ctx, fz_device *d, fz_default_colorspaces *cs)
{
    ZT_TEE(fz_set_default_colorspaces(ctx, dev_, cs));
}
void tee_begin_layer(fz_context *ctx, fz_device *d, const char *name)
{
    ZT_TEE(fz_begin_layer(ctx, dev_, name));
}
void tee_end_layer(fz_context *ctx, fz_device *d)
{
    ZT_TEE(fz_end_layer(ctx, dev_));
}

#undef ZT_TEE

fz_device *new_tee_device(fz_context *ctx, fz_device *a, fz_device *b)
{
    auto *tee = fz_new_derived_device(ctx, tee_device);
    tee->a = a;
    tee->b = b;
    fz_device &s = tee->super;
    s.fill_path = tee_fill_path;
    s.stroke_path = tee_stroke_path;
    s.clip_path = tee_clip_path;
    s.clip_stroke_path = tee_clip_stroke_path;
    s.fill_text = tee_fill_text;
    s.stroke_text = tee_stroke_text;
    s.clip_text = tee_clip_text;
    s.clip_stroke_text = tee_clip_stroke_text;
    s.ignore_text = tee_ignore_text;
    s.fill_shade = tee_fill_shade;
    s.fill_image = tee_fill_image;
    s.fill_image_mask = tee_fill_image_mask;
    s.clip_image_mask = tee_clip_image_mask;
    s.pop_clip = tee_pop_clip;
    s.begin_mask = tee_begin_mask;
    s.end_mask = tee_end_mask;
    s.begin_group = tee_begin_group;
    s.end_group = tee_end_group;
    s.begin_tile = tee_begin_tile;
    s.end_tile = tee_end_tile;
    s.render_flags = tee_render_flags;
    s.set_default_colorspaces = tee_set_default_colorspaces;
    s.begin_layer = tee_begin_layer;
    s.end_layer = tee_end_layer;
    return &tee->super;
}

} // namespace

PageRecording::PageRecording(const PdfPage &page, fz_device *also)
{
    PdfDocument::Lock guard = page.document().lock();
    fz_context *ctx = pdf_context();
    fz_page *fzpage = page.fz();
    fz_display_list *list = nullptr;
    fz_device *recorder = nullptr;
    fz_device *tee = nullptr;
    fz_var(list);
    fz_var(recorder);
    fz_var(tee);
    fz_try(ctx)
    {
        list = fz_new_display_list(ctx, fz_bound_page(ctx, fzpage));
        recorder = fz_new_list_device(ctx, list);
        if (also)
            tee = new_tee_device(ctx, recorder, also);
        fz_run_page(ctx, fzpage, tee ? tee : recorder, fz_identity, nullptr);
        fz_close_device(ctx, recorder);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, tee);
        fz_drop_device(ctx, recorder);
    }
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, list);
        throw_caught_error(ctx);
    }
    _list = list;
}

PageRecording::~PageRecording()
{
    fz_drop_display_list(pdf_context(), _list);
}

} // namespace zentile
