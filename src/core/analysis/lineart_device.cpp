#include "core/analysis/lineart_device.h"

#include "core/pdf/page_recording.h"
#include "core/pdf/pdf_call.h"
#include "core/pdf/pdf_document.h"
#include "core/util/numbers.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

namespace zentile {

namespace {

// C++ side of the device: everything with a destructor lives here, on the heap,
// never in a frame that MuPDF may jump over.
struct LineartCollector
{
    const std::set<std::string> *layer_names = nullptr;
    std::vector<PageDrawing> drawings;
    std::vector<std::optional<std::string>> layers; // marked-content stack
    bool last_is_fill = false;                      // the drawing just made was a fill
    // the clips in force: the index of each clip drawing, -1 for other clips and masks
    std::vector<int> clip_stack;
    std::vector<ImageDraw> image_draws;

    // the path being traced
    std::vector<PathItem> items;
    fz_matrix ctm = fz_identity;
    Point first{}; // start of the current subpath
    Point current{};
    bool have_move = false;
    int line_count = 0; // consecutive "l" items of the subpath

    // what the analysis may hold of the page's paths (page_path_limits)
    PagePathLimits limits;
    std::string file_name;
    double held_bytes = 0;
    bool over_limit = false; // the run is stopped; whatever MuPDF makes of that
    std::string limit_message;

    // The innermost entry that carries a name wins; entries without one are passed over. If ZT_CUT
    // is a listed name, an unlisted layer opened inside it still yields ZT_CUT. An empty text
    // means that no listed layer is open.
    [[nodiscard]] std::string layer() const
    {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it)
            if (*it)
                return **it;
        return {};
    }
};

struct lineart_device
{
    // Must stay the first member: the callbacks receive an fz_device pointer and cast it back to
    // lineart_device.
    fz_device super;
    LineartCollector *collector;
    // Holds the error text outside the frames of the C++ helpers, so that fz_throw can read it
    // after they have returned.
    char message[256];
};

// Points are stored after the transform, so the shape tests see page coordinates: a rectangle
// drawn under a 45 degree rotation no longer runs along the axes and check_rect refuses it.
Point transformed(const LineartCollector &c, float x, float y)
{
    const fz_point p = fz_transform_point(fz_make_point(x, y), c.ctm);
    return {p.x, p.y};
}

// Three lines and a close that run along the axes become one "re" item.
bool check_rect(LineartCollector &c) noexcept
{
    const std::size_t n = c.items.size();
    if (n < 3)
        return false;
    const PathItem &a = c.items[n - 3];
    const PathItem &b = c.items[n - 2];
    const PathItem &d = c.items[n - 1];
    if (a.kind != PathItem::Kind::line || b.kind != PathItem::Kind::line || d.kind != PathItem::Kind::line)
        return false;
    const Point p0 = a.p[0], p1 = a.p[1], p2 = b.p[1], p3 = d.p[1];
    if (!(a.p[1] == b.p[0] && b.p[1] == d.p[0]))
        return false;
    const bool horizontal_first = p0.y == p1.y && p1.x == p2.x && p2.y == p3.y && p3.x == p0.x;
    const bool vertical_first = p0.x == p1.x && p1.y == p2.y && p2.x == p3.x && p3.y == p0.y;
    if (!horizontal_first && !vertical_first)
        return false;
    PathItem r;
    r.kind = PathItem::Kind::rect;
    r.p = {p0, p1, p2, p3}; // the corners in drawing order keep the winding
    r.rect = {std::min(p0.x, p2.x), std::min(p0.y, p2.y), std::max(p0.x, p2.x), std::max(p0.y, p2.y)};
    c.items.resize(n - 3);
    c.items.push_back(r);
    return true;
}

// Four lines that close on their start become one "qu" item.
void check_quad(LineartCollector &c) noexcept
{
    const std::size_t n = c.items.size();
    if (n < 4)
        return;
    for (std::size_t i = n - 4; i < n; ++i)
        if (c.items[i].kind != PathItem::Kind::line)
            return;
    // A rectangle drawn as four explicit lines passes here too and becomes a quad, not a rect,
    // because the fourth line triggers this check before any close.
    if (!(c.items[n - 1].p[1] == c.items[n - 4].p[0]))
        return;
    PathItem q;
    q.kind = PathItem::Kind::quad;
    // MuPDF's quad convention for a traced loop p0..p3: ul, ll, lr, ur
    q.quad.ul = c.items[n - 4].p[0];
    q.quad.ll = c.items[n - 3].p[0];
    q.quad.lr = c.items[n - 2].p[0];
    q.quad.ur = c.items[n - 1].p[0];
    c.items.resize(n - 4);
    c.items.push_back(q);
}

// Path walker callbacks. They are called from inside fz_walk_path and must never
// throw: a failure is remembered and raised by the device callback afterwards.
struct WalkState
{
    LineartCollector *collector;
    // Once set it stays set; the walk runs to its end and lineart_path then raises the error.
    bool failed;
};

// A move records no item; it sets the start for the next one. Resetting the count keeps lines of
// two subpaths from being folded into one shape.
void trace_moveto(fz_context *, void *arg, float x, float y)
{
    auto *w = static_cast<WalkState *>(arg);
    LineartCollector &c = *w->collector;
    c.current = transformed(c, x, y);
    c.first = c.current;
    c.have_move = true;
    c.line_count = 0;
}

void add_line(WalkState *w, Point to) noexcept
{
    LineartCollector &c = *w->collector;
    try {
        PathItem item;
        item.kind = PathItem::Kind::line;
        item.p[0] = c.current;
        item.p[1] = to;
        c.items.push_back(item);
    } catch (...) {
        w->failed = true;
        return;
    }
    c.current = to;
    // The count restarts after four lines whether or not they formed a quad, so a longer outline
    // is tested in separate groups of four.
    if (++c.line_count == 4) {
        check_quad(c);
        c.line_count = 0;
    }
}

void trace_lineto(fz_context *, void *arg, float x, float y)
{
    auto *w = static_cast<WalkState *>(arg);
    add_line(w, transformed(*w->collector, x, y));
}

void trace_curveto(fz_context *, void *arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    auto *w = static_cast<WalkState *>(arg);
    LineartCollector &c = *w->collector;
    c.line_count = 0;
    try {
        PathItem item;
        item.kind = PathItem::Kind::curve;
        item.p = {c.current, transformed(c, x1, y1), transformed(c, x2, y2), transformed(c, x3, y3)};
        c.items.push_back(item);
        c.current = item.p[3];
    } catch (...) {
        w->failed = true;
    }
}

void trace_close(fz_context *, void *arg)
{
    auto *w = static_cast<WalkState *>(arg);
    LineartCollector &c = *w->collector;
    // A rectangle is tried before a closing line is added. If it is refused and the path is not
    // back at its start, add_line appends the fourth line, which brings the count to four and
    // gives check_quad its turn: a slanted four-sided outline thus becomes a quad.
    if (c.line_count == 3 && check_rect(c)) {
        c.line_count = 0;
        c.current = c.first;
        return;
    }
    // No line of zero length is added when the path already ends at its start, and a second close
    // in a row adds nothing.
    if (c.have_move && !(c.current == c.first))
        add_line(w, c.first);
    c.line_count = 0;
    c.have_move = false;
    c.current = c.first;
}

// The null entries are optional steps, among them the rectangle. MuPDF breaks these down into the
// first four, so a rectangle arrives as a move, three lines and a close, and check_rect puts it
// together again.
const fz_path_walker trace_walker = {trace_moveto, trace_lineto, trace_curveto, trace_close,
                                     nullptr,      nullptr,      nullptr,       nullptr};

// Control points count too, so the box of a curve can be larger than the curve: from (0,0) over
// (0,10) and (10,10) to (10,0) it rises to 7.5, but the box reaches 10. Stroke width is not added.
Rect points_box(const std::vector<PathItem> &items)
{
    bool any = false;
    Rect r;
    auto add = [&](Point p) {
        if (!any) {
            r = {p.x, p.y, p.x, p.y};
            any = true;
            return;
        }
        r.x0 = std::min(r.x0, p.x);
        r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x);
        r.y1 = std::max(r.y1, p.y);
    };
    for (const PathItem &item : items) {
        switch (item.kind) {
        case PathItem::Kind::line:
            add(item.p[0]);
            add(item.p[1]);
            break;
        case PathItem::Kind::curve:
            for (const Point &p : item.p)
                add(p);
            break;
        case PathItem::Kind::rect:
            add({item.rect.x0, item.rect.y0});
            add({item.rect.x1, item.rect.y1});
            break;
        case PathItem::Kind::quad:
            add(item.quad.ul);
            add(item.quad.ur);
            add(item.quad.ll);
            add(item.quad.lr);
            break;
        }
    }
    return r;
}

// factor turns user units into page units. Dashes 3 and 2 with phase 1 and factor 2 give 6 and 4
// between the brackets and 2 after them.
std::string dash_text(const fz_stroke_state *stroke, double factor)
{
    if (!stroke || stroke->dash_len == 0)
        return "[] 0";
    std::string out = "[";
    for (int i = 0; i < stroke->dash_len && i < 32; ++i)
        out += " " + format_general(stroke->dash_list[i] * factor);
    out += " ] " + format_general(stroke->dash_phase * factor);
    return out;
}

// The kinds of path a device callback reports.
enum class PathKind { fill, stroke, clip, clip_stroke };

struct PathCall
{
    PathKind kind;
    const fz_stroke_state *stroke;
    fz_matrix ctm;
    bool even_odd;
    bool has_color;
    float rgb[3];
    float alpha;
};

// Turns the traced items into a drawing (or merges a stroke into the fill before it).
// noexcept: returns false with message set on failure.
bool finish_path(LineartCollector &c, const PathCall &call, char *message, std::size_t message_size) noexcept
{
    try {
        if (c.items.empty()) {
            c.last_is_fill = false;
            return true;
        }
        std::optional<std::vector<double>> colour;
        if (call.has_color)
            colour = std::vector<double>{call.rgb[0], call.rgb[1], call.rgb[2]};
        const double factor = std::sqrt(std::fabs(call.ctm.a * call.ctm.d - call.ctm.b * call.ctm.c));

        auto set_stroke = [&](PageDrawing &d) {
            d.color = colour;
            d.stroke_opacity = call.alpha;
            if (call.stroke) {
                d.width = factor * call.stroke->linewidth;
                d.line_cap = std::array<int, 3>{static_cast<int>(call.stroke->start_cap),
                                                static_cast<int>(call.stroke->dash_cap),
                                                static_cast<int>(call.stroke->end_cap)};
                d.line_join = static_cast<double>(call.stroke->linejoin);
            }
            d.dashes = dash_text(call.stroke, factor);
        };

        if (call.kind == PathKind::stroke && c.last_is_fill && !c.drawings.empty() &&
            c.drawings.back().type == "f" && c.drawings.back().items == c.items) {
            PageDrawing &d = c.drawings.back();
            d.type = "fs";
            set_stroke(d);
            c.last_is_fill = false;
            return true;
        }

        // checked before the drawing is kept: the records, the element around it and
        // MuPDF's recorded copy grow with every path and segment
        c.held_bytes += path_bytes_estimate(c.items.size());
        if (!c.over_limit && c.drawings.size() >= c.limits.max_paths) {
            c.over_limit = true;
            c.limit_message = "Cannot analyse \"" + c.file_name + "\": page 0 has more than " +
                              std::to_string(c.limits.max_paths) + " vector paths";
        } else if (!c.over_limit && c.held_bytes > c.limits.max_bytes) {
            c.over_limit = true;
            c.limit_message = "Cannot analyse \"" + c.file_name +
                              "\": the vector paths of page 0 would take more than " +
                              std::to_string(static_cast<long long>(c.limits.max_bytes / (1024.0 * 1024.0))) +
                              " MB, the most for a file of its size";
        }
        if (c.over_limit) {
            std::snprintf(message, message_size, "%s", c.limit_message.c_str());
            return false;
        }
        PageDrawing d;
        d.items = std::move(c.items);
        d.rect = points_box(d.items);
        d.even_odd = call.even_odd;
        d.close_path = false;
        d.layer = c.layer();
        switch (call.kind) {
        case PathKind::fill:
            d.type = "f";
            d.fill = colour;
            d.fill_opacity = call.alpha;
            break;
        case PathKind::stroke:
            d.type = "s";
            set_stroke(d);
            break;
        case PathKind::clip:
        case PathKind::clip_stroke:
            d.type = "clip";
            if (call.stroke)
                d.width = factor * call.stroke->linewidth;
            break;
        }
        c.drawings.push_back(std::move(d));
        c.items.clear();
        c.last_is_fill = call.kind == PathKind::fill;
        return true;
    } catch (const std::exception &e) {
        std::snprintf(message, message_size, "line-art device: %s", e.what());
    } catch (...) {
        std::snprintf(message, message_size, "line-art device: unknown failure");
    }
    return false;
}

bool begin_trace(LineartCollector &c, fz_matrix ctm) noexcept
{
    c.items.clear();
    c.ctm = ctm;
    c.have_move = false;
    c.line_count = 0;
    return true;
}

// The callbacks below hold no C++ object: MuPDF may jump out of them.
void lineart_path(fz_context *ctx, lineart_device *dev, const fz_path *path, PathCall &call)
{
    LineartCollector *c = dev->collector;
    begin_trace(*c, call.ctm);
    WalkState walk{c, false};
    fz_walk_path(ctx, path, &trace_walker, &walk);
    if (walk.failed) {
        std::snprintf(dev->message, sizeof dev->message, "line-art device: out of memory");
        fz_throw(ctx, FZ_ERROR_MEMORY, "%s", dev->message);
    }
    if (!finish_path(*c, call, dev->message, sizeof dev->message))
        fz_throw(ctx, c->over_limit ? FZ_ERROR_ABORT : FZ_ERROR_GENERIC, "%s", dev->message);
}

void convert_colour(fz_context *ctx, fz_colorspace *cs, const float *color, PathCall &call)
{
    call.has_color = cs != nullptr;
    if (cs)
        fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), call.rgb, nullptr, fz_default_color_params);
}

void lineart_fill_path(fz_context *ctx, fz_device *dev_, const fz_path *path, int even_odd, fz_matrix ctm,
                       fz_colorspace *cs, const float *color, float alpha, fz_color_params)
{
    PathCall call{PathKind::fill, nullptr, ctm, even_odd != 0, false, {0, 0, 0}, alpha};
    convert_colour(ctx, cs, color, call);
    lineart_path(ctx, reinterpret_cast<lineart_device *>(dev_), path, call);
}

void lineart_stroke_path(fz_context *ctx, fz_device *dev_, const fz_path *path, const fz_stroke_state *stroke,
                         fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params)
{
    PathCall call{PathKind::stroke, stroke, ctm, false, false, {0, 0, 0}, alpha};
    convert_colour(ctx, cs, color, call);
    lineart_path(ctx, reinterpret_cast<lineart_device *>(dev_), path, call);
}

// A clip or mask begins: `drawing` is the clip drawing it made, -1 for none.
void push_clip(fz_context *ctx, lineart_device *dev, int drawing);

void lineart_interrupt_clip(fz_context *ctx, fz_device *d)
{
    auto *dev = reinterpret_cast<lineart_device *>(d);
    dev->collector->last_is_fill = false;
    push_clip(ctx, dev, -1);
}

void push_clip(fz_context *ctx, lineart_device *dev, int drawing)
{
    bool ok = true;
    try {
        dev->collector->clip_stack.push_back(drawing);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        fz_throw(ctx, FZ_ERROR_MEMORY, "line-art device: out of memory");
}

void lineart_clip_path(fz_context *ctx, fz_device *dev_, const fz_path *path, int even_odd, fz_matrix ctm,
                       fz_rect)
{
    auto *dev = reinterpret_cast<lineart_device *>(dev_);
    const std::size_t before = dev->collector->drawings.size();
    PathCall call{PathKind::clip, nullptr, ctm, even_odd != 0, false, {0, 0, 0}, 1.0f};
    lineart_path(ctx, dev, path, call);
    const std::size_t after = dev->collector->drawings.size();
    push_clip(ctx, dev, after > before ? static_cast<int>(after - 1) : -1);
}

void lineart_clip_stroke_path(fz_context *ctx, fz_device *dev_, const fz_path *path,
                              const fz_stroke_state *stroke, fz_matrix ctm, fz_rect)
{
    auto *dev = reinterpret_cast<lineart_device *>(dev_);
    const std::size_t before = dev->collector->drawings.size();
    PathCall call{PathKind::clip_stroke, stroke, ctm, false, false, {0, 0, 0}, 1.0f};
    lineart_path(ctx, dev, path, call);
    const std::size_t after = dev->collector->drawings.size();
    push_clip(ctx, dev, after > before ? static_cast<int>(after - 1) : -1);
}

// Clips that make no drawing still pair with a pop.
void lineart_clip_text(fz_context *ctx, fz_device *d, const fz_text *, fz_matrix, fz_rect)
{
    lineart_interrupt_clip(ctx, d);
}
void lineart_clip_stroke_text(fz_context *ctx, fz_device *d, const fz_text *, const fz_stroke_state *,
                              fz_matrix, fz_rect)
{
    lineart_interrupt_clip(ctx, d);
}
void lineart_clip_image_mask(fz_context *ctx, fz_device *d, fz_image *, fz_matrix, fz_rect)
{
    lineart_interrupt_clip(ctx, d);
}
void lineart_begin_mask(fz_context *ctx, fz_device *d, fz_rect, int, fz_colorspace *, const float *,
                        fz_color_params)
{
    lineart_interrupt_clip(ctx, d);
}

bool push_layer(LineartCollector &c, const char *name, char *message, std::size_t size) noexcept
{
    try {
        c.last_is_fill = false;
        std::string text = name ? name : "";
        // Each begin pushes one entry, with or without a name, so that the matching end pops the
        // right one.
        if (c.layer_names->count(text))
            c.layers.emplace_back(std::move(text));
        else
            c.layers.emplace_back(std::nullopt);
        return true;
    } catch (...) {
        std::snprintf(message, size, "line-art device: out of memory");
        return false;
    }
}

void lineart_begin_layer(fz_context *ctx, fz_device *dev_, const char *name)
{
    auto *dev = reinterpret_cast<lineart_device *>(dev_);
    if (!push_layer(*dev->collector, name, dev->message, sizeof dev->message))
        fz_throw(ctx, FZ_ERROR_MEMORY, "%s", dev->message);
}

void lineart_end_layer(fz_context *, fz_device *dev_)
{
    LineartCollector *c = reinterpret_cast<lineart_device *>(dev_)->collector;
    c->last_is_fill = false;
    if (!c->layers.empty())
        c->layers.pop_back();
}

// Anything else painted between a fill and a stroke keeps them apart.
void lineart_interrupt(LineartCollector *c)
{
    c->last_is_fill = false;
}
void lineart_fill_text(fz_context *, fz_device *d, const fz_text *, fz_matrix, fz_colorspace *, const float *,
                       float, fz_color_params)
{
    lineart_interrupt(reinterpret_cast<lineart_device *>(d)->collector);
}
void lineart_stroke_text(fz_context *, fz_device *d, const fz_text *, const fz_stroke_state *, fz_matrix,
                         fz_colorspace *, const float *, float, fz_color_params)
{
    lineart_interrupt(reinterpret_cast<lineart_device *>(d)->collector);
}
void lineart_fill_shade(fz_context *, fz_device *d, fz_shade *, fz_matrix, float, fz_color_params)
{
    lineart_interrupt(reinterpret_cast<lineart_device *>(d)->collector);
}
void lineart_fill_image(fz_context *ctx, fz_device *d, fz_image *, fz_matrix ctm, float, fz_color_params)
{
    LineartCollector *c = reinterpret_cast<lineart_device *>(d)->collector;
    lineart_interrupt(c);
    bool ok = true;
    try {
        const fz_rect r = fz_transform_rect(fz_unit_rect, ctm);
        ImageDraw draw{Rect{r.x0, r.y0, r.x1, r.y1}, {}};
        for (int clip : c->clip_stack)
            if (clip >= 0)
                draw.clips.push_back(clip);
        c->image_draws.push_back(std::move(draw));
    } catch (...) {
        ok = false;
    }
    if (!ok)
        fz_throw(ctx, FZ_ERROR_MEMORY, "line-art device: out of memory");
}
void lineart_fill_image_mask(fz_context *, fz_device *d, fz_image *, fz_matrix, fz_colorspace *, const float *,
                             float, fz_color_params)
{
    lineart_interrupt(reinterpret_cast<lineart_device *>(d)->collector);
}
void lineart_pop_clip(fz_context *, fz_device *d)
{
    LineartCollector *c = reinterpret_cast<lineart_device *>(d)->collector;
    lineart_interrupt(c);
    if (!c->clip_stack.empty())
        c->clip_stack.pop_back();
}

} // namespace

namespace {

// The page or, when list is not null, its recording through the line-art device.
std::vector<PageDrawing> drawings_of(const PdfPage &page, const std::set<std::string> &layer_names,
                                     std::unique_ptr<PageRecording> *record,
                                     std::vector<ImageDraw> *image_draws)
{
    PdfDocument::Lock guard = page.document().lock();
    fz_context *ctx = pdf_context();
    fz_page *fzpage = page.fz();
    auto collector = std::make_unique<LineartCollector>();
    collector->layer_names = &layer_names;
    collector->limits = page_path_limits(page.document().source_size());
    collector->file_name = QFileInfo(page.document().path()).fileName().toStdString();
    if (collector->file_name.empty())
        collector->file_name = "the document";
    LineartCollector *raw = collector.get();
    lineart_device *dev = nullptr;
    pdf_call(ctx, [&] {
        dev = fz_new_derived_device(ctx, lineart_device);
        dev->collector = raw;
        dev->message[0] = '\0';
        dev->super.fill_path = lineart_fill_path;
        dev->super.stroke_path = lineart_stroke_path;
        dev->super.clip_path = lineart_clip_path;
        dev->super.clip_stroke_path = lineart_clip_stroke_path;
        dev->super.begin_layer = lineart_begin_layer;
        dev->super.end_layer = lineart_end_layer;
        dev->super.fill_text = lineart_fill_text;
        dev->super.stroke_text = lineart_stroke_text;
        dev->super.fill_shade = lineart_fill_shade;
        dev->super.fill_image = lineart_fill_image;
        dev->super.fill_image_mask = lineart_fill_image_mask;
        dev->super.pop_clip = lineart_pop_clip;
        dev->super.clip_text = lineart_clip_text;
        dev->super.clip_stroke_text = lineart_clip_stroke_text;
        dev->super.clip_image_mask = lineart_clip_image_mask;
        dev->super.begin_mask = lineart_begin_mask;
    });
    const std::unique_ptr<fz_device, std::function<void(fz_device *)>> owned(&dev->super, [ctx](fz_device *d) {
        fz_drop_device(ctx, d);
    });
    fz_device *device = owned.get();
    try {
        if (record)
            *record = std::make_unique<PageRecording>(page, device);
        else
            pdf_call(ctx, [&] { fz_run_page(ctx, fzpage, device, fz_identity, nullptr); });
        pdf_call(ctx, [&] { fz_close_device(ctx, device); });
    } catch (const PdfError &) {
        if (!collector->over_limit)
            throw;
    }
    if (collector->over_limit) {
        if (record)
            record->reset();
        throw PdfError(collector->limit_message);
    }
    if (image_draws)
        *image_draws = std::move(collector->image_draws);
    return std::move(collector->drawings);
}

} // namespace

PagePathLimits page_path_limits(qint64 source_bytes)
{
    PagePathLimits l;
    l.max_bytes = 16.0 * static_cast<double>(std::max<qint64>(source_bytes, 0)) + 256.0 * 1024 * 1024;
    return l;
}

double path_bytes_estimate(std::size_t segments)
{
    // the drawing, its element record with the ink and id indexes, MuPDF's recorded
    // path node; per segment the item and its recorded coordinates
    constexpr double per_path = sizeof(PageDrawing) + sizeof(ElementRecord) + 384.0;
    constexpr double per_segment = sizeof(PathItem) + 32.0;
    return per_path + per_segment * static_cast<double>(segments);
}

std::vector<PageDrawing> collect_page_drawings(const PdfPage &page, const std::set<std::string> &layer_names,
                                               std::unique_ptr<PageRecording> *record,
                                               std::vector<ImageDraw> *image_draws)
{
    return drawings_of(page, layer_names, record, image_draws);
}

const char *PathItem::kind_name() const
{
    switch (kind) {
    case Kind::line:
        return "l";
    case Kind::curve:
        return "c";
    case Kind::rect:
        return "re";
    case Kind::quad:
        return "qu";
    }
    return "l";
}

} // namespace zentile
