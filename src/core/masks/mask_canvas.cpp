#include "core/masks/mask_canvas.h"

#include "core/pdf/pdf_call.h"

#include <cmath>
#include <cstring>
#include <string>

namespace zentile {

namespace {

bool finite(float v)
{
    return std::isfinite(v);
}

bool paint_is_valid(const MaskPaint &p)
{
    auto unit = [](float v) { return finite(v) && v >= 0.0f && v <= 1.0f; };
    if (!unit(p.fill_opacity) || !unit(p.stroke_opacity))
        return false;
    if (!finite(p.width) || p.width < 0.0f)
        return false;
    if (p.cap < 0 || p.cap > 2 || p.join < 0 || p.join > 2)
        return false;
    for (const auto &c : {p.fill, p.stroke})
        if (c)
            for (float v : *c)
                if (!unit(v))
                    return false;
    if (p.dashes.size() > 32 || !finite(p.dash_phase))
        return false;
    float total = 0.0f;
    for (float d : p.dashes) {
        if (!finite(d) || d < 0.0f)
            return false;
        total += d;
    }
    return p.dashes.empty() || total > 0.0f;
}

bool segments_are_finite(const std::vector<MaskSegment> &segments)
{
    for (const MaskSegment &s : segments)
        for (const QPointF &q : s.p)
            if (!std::isfinite(q.x()) || !std::isfinite(q.y()))
                return false;
    return true;
}

struct QueuedPath
{
    fz_path *path = nullptr;
    fz_stroke_state *stroke = nullptr;
    MaskPaint paint;
};

// A text waiting for the pixmap (Extent::Drawn).
struct QueuedText
{
    fz_text *text = nullptr;
    MaskRgb rgb{};
};

// Drawing held until the pixmap exists: texts, and batches of committed paths.
struct Held
{
    QueuedText text;
    std::vector<QueuedPath> paths;
};

void drop_paths(fz_context *ctx, std::vector<QueuedPath> &q)
{
    for (QueuedPath &p : q) {
        fz_drop_path(ctx, p.path);
        fz_drop_stroke_state(ctx, p.stroke);
    }
    q.clear();
}

// Draws the paths in order. Throws PdfError.
void draw_paths(fz_context *ctx, fz_device *dev, const std::vector<QueuedPath> &queue)
{
    fz_colorspace *rgb = fz_device_rgb(ctx);
    // Page content is drawn in page units; the device's transform scales it.
    const fz_matrix page_ctm = fz_identity;
    for (const QueuedPath &q : queue) {
        const MaskPaint &p = q.paint;
        const float *fill = p.fill ? p.fill->data() : nullptr;
        const float *stroke_colour = p.stroke ? p.stroke->data() : nullptr;
        const int even_odd = p.even_odd ? 1 : 0;
        pdf_call(ctx, [&] {
            if (fill)
                fz_fill_path(ctx, dev, q.path, even_odd, page_ctm, rgb, fill, p.fill_opacity,
                             fz_default_color_params);
            if (stroke_colour && q.stroke)
                fz_stroke_path(ctx, dev, q.path, q.stroke, page_ctm, rgb, stroke_colour, p.stroke_opacity,
                               fz_default_color_params);
        });
    }
}

// Draws a text; false when it cannot be drawn.
bool draw_text(fz_context *ctx, fz_device *dev, fz_text *text, const MaskRgb &rgb)
{
    bool ok = true;
    fz_try(ctx)
    {
        fz_fill_text(ctx, dev, text, fz_identity, fz_device_rgb(ctx), rgb.data(), 1.0f,
                     fz_default_color_params);
    }
    fz_catch(ctx)
    {
        ok = false;
    }
    return ok;
}

} // namespace

struct MaskCanvas::Impl
{
    fz_context *ctx = nullptr;
    PdfPixmap pix{nullptr};
    QImage image; // the pixmap's pixels once image() took them
    fz_device *dev = nullptr;
    fz_font *font = nullptr;
    fz_matrix ctm = fz_identity;
    bool finished = false;
    std::vector<QueuedPath> queue;
    // Extent::Drawn: the page's pixmap box, the pixels, what waits for the pixmap
    bool deferred = false;
    fz_irect page_box{};
    Pixels pixels = Pixels::White;
    fz_irect box{};
    std::vector<Held> held;

    ~Impl()
    {
        drop_paths(ctx, queue);
        for (Held &h : held) {
            drop_paths(ctx, h.paths);
            fz_drop_text(ctx, h.text.text);
        }
        if (dev) {
            fz_context *c = ctx;
            fz_device *d = dev;
            fz_try(c)
            {
                fz_close_device(c, d);
            }
            fz_catch(c) {}
            fz_drop_device(ctx, dev);
        }
        fz_drop_font(ctx, font);
    }
};

MaskCanvas::MaskCanvas(const PageBox &page, double dpi, bool alpha)
    : MaskCanvas(page, dpi, alpha ? Pixels::Transparent : Pixels::White)
{}

namespace {

// A cleared pixmap of the box with its draw device. Throws PdfError.
std::pair<PdfPixmap, fz_device *> new_drawing(fz_context *ctx, fz_irect box, MaskCanvas::Pixels pixels,
                                              fz_matrix ctm)
{
    const int with_alpha = pixels == MaskCanvas::Pixels::White ? 0 : 1;
    fz_colorspace *colorspace = pixels == MaskCanvas::Pixels::Coverage ? nullptr : fz_device_rgb(ctx);
    PdfPixmap pix{nullptr};
    if (fz_is_empty_irect(box)) {
        fz_pixmap *p = nullptr;
        pdf_call(ctx, [&] { p = fz_new_pixmap_with_bbox(ctx, colorspace, box, nullptr, with_alpha); });
        pix = PdfPixmap(p);
    } else {
        // drawn straight into the image that image() or coverage() gives
        const auto samples = pixels == MaskCanvas::Pixels::Coverage ? PdfPixmap::Samples::Alpha
                             : pixels == MaskCanvas::Pixels::White  ? PdfPixmap::Samples::Rgb
                                                                    : PdfPixmap::Samples::Rgba;
        pix = PdfPixmap::over_new_image(samples, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    }
    fz_pixmap *p = pix.fz();
    fz_device *dev = nullptr;
    pdf_call(ctx, [&] {
        if (with_alpha)
            fz_clear_pixmap(ctx, p);
        else
            fz_clear_pixmap_with_value(ctx, p, 255);
        dev = fz_new_draw_device(ctx, ctm, p);
    });
    return {std::move(pix), dev};
}

} // namespace

MaskCanvas::MaskCanvas(const PageBox &page, double dpi, Pixels pixels, Extent extent)
    : _impl(std::make_unique<Impl>())
{
    fz_context *ctx = pdf_context();
    _impl->ctx = ctx;
    const float scale = static_cast<float>(dpi / 72.0);
    const fz_matrix ctm = fz_scale(scale, scale);
    _impl->ctm = ctm;
    const fz_rect rect{static_cast<float>(page.x0), static_cast<float>(page.y0), static_cast<float>(page.x1),
                       static_cast<float>(page.y1)};
    _impl->page_box = fz_round_rect(fz_transform_rect(rect, ctm));
    _impl->box = _impl->page_box;
    _impl->pixels = pixels;
    if (extent == Extent::Drawn) {
        _impl->deferred = true;
        return;
    }
    auto [pix, dev] = new_drawing(ctx, _impl->page_box, pixels, ctm);
    _impl->pix = std::move(pix);
    _impl->dev = dev;
}

MaskCanvas::~MaskCanvas() = default;

bool MaskCanvas::queue_path(const std::vector<MaskSegment> &segments, const MaskPaint &paint)
{
    if (_impl->finished || !paint_is_valid(paint) || !segments_are_finite(segments))
        return false;
    fz_context *ctx = _impl->ctx;
    fz_path *path = nullptr;
    fz_stroke_state *stroke = nullptr;
    const MaskSegment *segs = segments.data();
    const std::size_t count = segments.size();
    const MaskPaint *p = &paint;
    bool ok = true;
    fz_var(path);
    fz_var(stroke);
    fz_try(ctx)
    {
        path = fz_new_path(ctx);
        bool has_point = false;
        fz_point last{0, 0};
        auto move_if_needed = [&](float x, float y) {
            if (!has_point || last.x != x || last.y != y)
                fz_moveto(ctx, path, x, y);
        };
        for (std::size_t i = 0; i < count; ++i) {
            const MaskSegment &s = segs[i];
            const float x0 = float(s.p[0].x()), y0 = float(s.p[0].y());
            const float x1 = float(s.p[1].x()), y1 = float(s.p[1].y());
            const float x2 = float(s.p[2].x()), y2 = float(s.p[2].y());
            const float x3 = float(s.p[3].x()), y3 = float(s.p[3].y());
            switch (s.kind) {
            case SegmentKind::Line:
                move_if_needed(x0, y0);
                fz_lineto(ctx, path, x1, y1);
                last = {x1, y1};
                break;
            case SegmentKind::Curve:
                move_if_needed(x0, y0);
                fz_curveto(ctx, path, x1, y1, x2, y2, x3, y3);
                last = {x3, y3};
                break;
            case SegmentKind::Rect:
                fz_rectto(ctx, path, x0, y0, x1, y1);
                last = {x0, y0};
                break;
            case SegmentKind::Quad:
                fz_moveto(ctx, path, x0, y0);
                fz_lineto(ctx, path, x1, y1);
                fz_lineto(ctx, path, x2, y2);
                fz_lineto(ctx, path, x3, y3);
                fz_closepath(ctx, path);
                last = {x0, y0};
                break;
            }
            has_point = true;
        }
        if (p->close && has_point)
            fz_closepath(ctx, path);
        if (p->stroke) {
            const int n = static_cast<int>(p->dashes.size());
            stroke = fz_new_stroke_state_with_dash_len(ctx, n);
            stroke->linewidth = p->width;
            stroke->start_cap = stroke->dash_cap = stroke->end_cap = static_cast<fz_linecap>(p->cap);
            stroke->linejoin = static_cast<fz_linejoin>(p->join);
            stroke->miterlimit = 10;
            stroke->dash_phase = p->dash_phase;
            stroke->dash_len = n;
            for (int i = 0; i < n; ++i)
                stroke->dash_list[i] = p->dashes[std::size_t(i)];
        }
    }
    fz_catch(ctx)
    {
        ok = false;
    }
    if (!ok) {
        fz_drop_path(ctx, path);
        fz_drop_stroke_state(ctx, stroke);
        return false;
    }
    _impl->queue.push_back({path, stroke, paint});
    return true;
}

int MaskCanvas::queued_paths() const
{
    return static_cast<int>(_impl->queue.size());
}

void MaskCanvas::commit_paths()
{
    fz_context *ctx = _impl->ctx;
    std::vector<QueuedPath> queue;
    queue.swap(_impl->queue);
    if (_impl->deferred) {
        if (!queue.empty()) {
            _impl->held.emplace_back();
            _impl->held.back().paths = std::move(queue);
        }
        return;
    }
    struct Drop
    {
        fz_context *ctx;
        std::vector<QueuedPath> &q;
        ~Drop() { drop_paths(ctx, q); }
    } drop{ctx, queue};
    draw_paths(ctx, _impl->dev, queue);
}

bool MaskCanvas::write_text(QPointF origin, double size, const QString &text, QPointF dir, MaskRgb rgb)
{
    if (_impl->finished || text.isEmpty() || !std::isfinite(size) || !std::isfinite(origin.x()) ||
        !std::isfinite(origin.y()))
        return false;
    double dx = dir.x();
    double dy = dir.y();
    const double len = std::hypot(dx, dy);
    if (!std::isfinite(len) || len <= 0.0) {
        dx = 1.0;
        dy = 0.0;
    } else {
        dx /= len;
        dy /= len;
    }
    fz_context *ctx = _impl->ctx;
    fz_device *dev = _impl->dev;
    const QByteArray utf8 = text.toUtf8();
    const char *s = utf8.constData();
    const float sz = static_cast<float>(size);
    // Glyph space is y-up; page space is y-down: the glyphs' up vector is dir turned
    // a quarter turn counter-clockwise on screen.
    const fz_matrix trm{sz * float(dx),  sz * float(dy),    sz * float(dy),
                        -sz * float(dx), float(origin.x()), float(origin.y())};
    fz_font *font = _impl->font;
    fz_text *ftext = nullptr;
    bool ok = true;
    fz_var(font);
    fz_var(ftext);
    fz_try(ctx)
    {
        if (!font)
            font = fz_new_base14_font(ctx, "Helvetica");
        ftext = fz_new_text(ctx);
        fz_show_string(ctx, ftext, font, trm, s, 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
        if (dev)
            fz_fill_text(ctx, dev, ftext, fz_identity, fz_device_rgb(ctx), rgb.data(), 1.0f,
                         fz_default_color_params);
    }
    fz_catch(ctx)
    {
        ok = false;
    }
    _impl->font = font;
    if (ok && _impl->deferred) {
        _impl->held.emplace_back();
        _impl->held.back().text = {ftext, rgb};
        return true;
    }
    fz_drop_text(ctx, ftext);
    return ok;
}

namespace {

fz_rect bounds_of(fz_context *ctx, const std::vector<QueuedPath> &paths, fz_matrix ctm)
{
    fz_rect r = fz_empty_rect;
    for (const QueuedPath &q : paths) {
        if (q.paint.fill)
            r = fz_union_rect(r, fz_bound_path(ctx, q.path, nullptr, ctm));
        if (q.paint.stroke && q.stroke)
            r = fz_union_rect(r, fz_bound_path(ctx, q.path, q.stroke, ctm));
    }
    return r;
}

} // namespace

void MaskCanvas::finish()
{
    if (_impl->finished)
        return;
    fz_context *ctx = _impl->ctx;
    if (_impl->deferred) {
        // The box of what is drawn, with a margin for antialiasing, on the page.
        const fz_matrix ctm = _impl->ctm;
        fz_rect drawn = fz_empty_rect;
        pdf_call(ctx, [&] {
            for (const Held &h : _impl->held) {
                if (h.text.text)
                    drawn = fz_union_rect(drawn, fz_bound_text(ctx, h.text.text, nullptr, ctm));
                drawn = fz_union_rect(drawn, bounds_of(ctx, h.paths, ctm));
            }
        });
        fz_irect box = fz_empty_irect;
        if (!fz_is_empty_rect(drawn)) {
            constexpr float kMargin = 2.0f;
            drawn = fz_expand_rect(drawn, kMargin);
            box = fz_intersect_irect(fz_round_rect(drawn), _impl->page_box);
        }
        if (fz_is_empty_irect(box)) {
            // nothing on the page: one background pixel at its corner
            box = {_impl->page_box.x0, _impl->page_box.y0, _impl->page_box.x0 + 1, _impl->page_box.y0 + 1};
            if (fz_is_empty_irect(_impl->page_box))
                box = _impl->page_box;
        }
        _impl->box = box;
        auto [pix, dev] = new_drawing(ctx, box, _impl->pixels, ctm);
        _impl->pix = std::move(pix);
        _impl->dev = dev;
        std::vector<Held> held;
        held.swap(_impl->held);
        struct Drop
        {
            fz_context *ctx;
            std::vector<Held> &h;
            ~Drop()
            {
                for (Held &x : h) {
                    drop_paths(ctx, x.paths);
                    fz_drop_text(ctx, x.text.text);
                }
            }
        } drop{ctx, held};
        for (const Held &h : held) {
            if (h.text.text)
                (void)draw_text(ctx, dev, h.text.text, h.text.rgb);
            draw_paths(ctx, dev, h.paths);
        }
        _impl->deferred = false;
    }
    fz_device *dev = _impl->dev;
    pdf_call(ctx, [&] { fz_close_device(ctx, dev); });
    fz_drop_device(ctx, dev);
    _impl->dev = nullptr;
    _impl->finished = true;
}

void MaskCanvas::invert()
{
    fz_context *ctx = _impl->ctx;
    fz_pixmap *pix = _impl->pix.fz();
    pdf_call(ctx, [&] { fz_invert_pixmap(ctx, pix); });
}

const PdfPixmap &MaskCanvas::pixmap() const
{
    return _impl->pix;
}

QSize MaskCanvas::page_size() const
{
    const fz_irect &p = _impl->page_box;
    return {p.x1 - p.x0, p.y1 - p.y0};
}

QPoint MaskCanvas::offset() const
{
    return {_impl->box.x0 - _impl->page_box.x0, _impl->box.y0 - _impl->page_box.y0};
}

QImage MaskCanvas::image() const
{
    if (_impl->image.isNull())
        _impl->image = _impl->pix.into_qimage();
    return _impl->image;
}

QImage MaskCanvas::coverage() const
{
    if (!_impl->image.isNull() || _impl->pix.over_image()) {
        if (_impl->pixels != Pixels::Coverage)
            throw PdfError("the mask canvas holds no coverage");
        return image();
    }
    fz_context *ctx = _impl->ctx;
    fz_pixmap *pix = _impl->pix.fz();
    if (fz_pixmap_components(ctx, pix) != 1 || !fz_pixmap_alpha(ctx, pix))
        throw PdfError("the mask canvas holds no coverage");
    const int w = fz_pixmap_width(ctx, pix);
    const int h = fz_pixmap_height(ctx, pix);
    const std::ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
    const unsigned char *samples = fz_pixmap_samples(ctx, pix);
    QImage out(w, h, QImage::Format_Grayscale8);
    if (out.isNull())
        throw PdfError(FZ_ERROR_MEMORY,
                       "cannot allocate a " + std::to_string(w) + "x" + std::to_string(h) + " image");
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), samples + y * stride, std::size_t(w));
    return out;
}

} // namespace zentile
