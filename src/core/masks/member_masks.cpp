#include "core/masks/member_masks.h"

#include "core/analysis/color_extractor.h"
#include "core/masks/mask_canvas.h"
#include "core/pdf/pdf_document.h"
#include "core/raster/image_ops.h"
#include "core/util/log.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include <cmath>
#include <memory>
#include <optional>

namespace zentile {

namespace {

const MaskRgb kBlack{0.0f, 0.0f, 0.0f};

QPointF qp(const Point &p)
{
    return {p.x, p.y};
}

std::vector<MaskSegment> segments_of(const PageDrawing &d)
{
    std::vector<MaskSegment> out;
    out.reserve(d.items.size());
    for (const PathItem &it : d.items) {
        MaskSegment s;
        switch (it.kind) {
        case PathItem::Kind::line:
            s.kind = SegmentKind::Line;
            s.p = {qp(it.p[0]), qp(it.p[1]), {}, {}};
            break;
        case PathItem::Kind::curve:
            s.kind = SegmentKind::Curve;
            s.p = {qp(it.p[0]), qp(it.p[1]), qp(it.p[2]), qp(it.p[3])};
            break;
        case PathItem::Kind::rect:
            // Its corners as drawn, so that the subpath keeps its direction.
            s.kind = SegmentKind::Quad;
            s.p = {qp(it.p[0]), qp(it.p[1]), qp(it.p[2]), qp(it.p[3])};
            break;
        case PathItem::Kind::quad:
            // In drawing order: upper left, lower left, lower right, upper right.
            s.kind = SegmentKind::Quad;
            s.p = {qp(it.quad.ul), qp(it.quad.ll), qp(it.quad.lr), qp(it.quad.ur)};
            break;
        }
        out.push_back(s);
    }
    return out;
}

std::optional<MaskRgb> rgb_of(const std::optional<std::vector<double>> &c)
{
    if (!c || c->size() != 3)
        return std::nullopt;
    return MaskRgb{float((*c)[0]), float((*c)[1]), float((*c)[2])};
}

// "[ 3 2 ] 0" -> dashes and phase; "[]" or "[] 0" -> solid. No value when the text is
// not a dash pattern.
std::optional<std::pair<std::vector<float>, float>> parse_dashes(const std::string &text)
{
    const std::string t = u8(py_strip(qs(text)));
    if (t.empty())
        return std::make_pair(std::vector<float>{}, 0.0f);
    const auto open = t.find('[');
    const auto close = t.find(']');
    if (open != 0 || close == std::string::npos)
        return std::nullopt;
    std::vector<float> dashes;
    const QStringList parts = qs(t.substr(1, close - 1)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        const auto v = parse_double(u8(p));
        if (!v)
            return std::nullopt;
        dashes.push_back(float(*v));
    }
    float phase = 0.0f;
    const std::string rest = u8(py_strip(qs(t.substr(close + 1))));
    if (!rest.empty()) {
        const auto v = parse_double(rest);
        if (!v)
            return std::nullopt;
        phase = float(*v);
    }
    return std::make_pair(dashes, phase);
}

// The drawing's own paint for the ink mask; no value when the attributes cannot be
// read as a paint (taken as a refusal).
std::optional<MaskPaint> own_paint(const PageDrawing &d)
{
    MaskPaint p;
    p.fill = rgb_of(d.fill);
    p.stroke = rgb_of(d.color);
    p.fill_opacity = float(d.fill_opacity.value_or(1.0));
    p.stroke_opacity = float(d.stroke_opacity.value_or(1.0));
    p.width = float(d.width.value_or(1.0));
    // The device reports caps as a (start, dash, end) sequence, which does not convert
    // to one cap: butt caps.
    p.cap = 0;
    if (d.line_join) {
        const double j = *d.line_join;
        if (!std::isfinite(j))
            return std::nullopt;
        p.join = int(py_int(j));
    }
    p.close = d.close_path.value_or(false);
    if (d.dashes) {
        const auto dash = parse_dashes(*d.dashes);
        if (!dash)
            return std::nullopt;
        p.dashes = dash->first;
        p.dash_phase = dash->second;
    }
    p.even_odd = d.even_odd;
    return p;
}

bool draw_span(MaskCanvas &canvas, const TextSpan &span)
{
    return canvas.write_text(qp(span.origin), span.size, qs(span.text), qp(span.dir), kBlack);
}

PageBox page_box_of(const ColorExtractor &extractor)
{
    return extractor.page->bound();
}

const ColorBucket *find_bucket(const ColorExtractor &extractor, const std::string &key)
{
    for (const auto &[k, bucket] : extractor.colors)
        if (k == key)
            return &bucket;
    return nullptr;
}

} // namespace

namespace {

// The ink drawn onto a finished canvas; null when there is no such ink. Throws.
std::unique_ptr<MaskCanvas> draw_ink(const ColorExtractor &extractor, const std::string &color_key, double dpi,
                                     MaskCanvas::Pixels pixels = MaskCanvas::Pixels::Transparent,
                                     MaskCanvas::Extent extent = MaskCanvas::Extent::Page)
{
    const ColorBucket *bucket = find_bucket(extractor, color_key);
    if (!bucket)
        return nullptr;
    auto canvas = std::make_unique<MaskCanvas>(page_box_of(extractor), dpi, pixels, extent);
    for (const ElementPtr &item : bucket->items) {
        if (!item)
            continue;
        if (item->type == "path" && item->draw_cmd) {
            const PageDrawing &d = *item->draw_cmd;
            const std::vector<MaskSegment> segs = segments_of(d);
            const std::optional<MaskPaint> paint = own_paint(d);
            if (paint && canvas->queue_path(segs, *paint))
                continue;
            MaskPaint plain;
            plain.fill = rgb_of(d.fill);
            plain.stroke = rgb_of(d.color);
            plain.even_odd = d.even_odd;
            (void)canvas->queue_path(segs, plain);
        } else if (item->type == "text" && item->span) {
            (void)draw_span(*canvas, *item->span);
        }
    }
    canvas->commit_paths();
    canvas->finish();
    return canvas;
}

// The batch drawn black on white and inverted, or as its coverage alone. Throws.
std::unique_ptr<MaskCanvas> draw_batch(const ColorExtractor &extractor, const QStringList &elem_ids, double dpi,
                                       MaskCanvas::Pixels pixels = MaskCanvas::Pixels::White,
                                       MaskCanvas::Extent extent = MaskCanvas::Extent::Page)
{
    auto canvas = std::make_unique<MaskCanvas>(page_box_of(extractor), dpi, pixels, extent);
    auto fill_black = [&](const std::vector<MaskSegment> &segs, bool even_odd) {
        MaskPaint p;
        p.fill = kBlack;
        p.even_odd = even_odd;
        return canvas->queue_path(segs, p);
    };
    auto fill_box = [&](const Rect &r) {
        MaskSegment s;
        s.kind = SegmentKind::Rect;
        s.p = {QPointF(r.x0, r.y0), QPointF(r.x1, r.y1), {}, {}};
        return fill_black({s}, false);
    };
    for (const QString &id : elem_ids) {
        const ElementPtr elem = extractor.get_element_by_id(u8(id));
        if (!elem)
            continue;
        if (elem->type == "path" && elem->draw_cmd) {
            const PageDrawing &d = *elem->draw_cmd;
            const std::vector<MaskSegment> segs = segments_of(d);
            MaskPaint p;
            if (elem->paint_type == "stroke")
                p.stroke = kBlack;
            else
                p.fill = kBlack;
            p.even_odd = d.even_odd;
            if (!canvas->queue_path(segs, p))
                (void)fill_black(segs, d.even_odd);
        } else if (elem->type == "text" && elem->span) {
            (void)draw_span(*canvas, *elem->span);
        } else if (elem->type == "image") {
            bool drawn = false;
            if (elem->linked_clip_id) {
                const ElementPtr clip = extractor.get_element_by_id(*elem->linked_clip_id);
                if (clip && clip->draw_cmd && !clip->draw_cmd->items.empty())
                    drawn = fill_black(segments_of(*clip->draw_cmd), clip->draw_cmd->even_odd);
            }
            if (!drawn && elem->bbox)
                (void)fill_box(*elem->bbox);
        }
    }
    canvas->commit_paths();
    canvas->finish();
    if (pixels == MaskCanvas::Pixels::White)
        canvas->invert();
    return canvas;
}

} // namespace

bool export_color_mask(const ColorExtractor &extractor, const std::string &color_key,
                       const QString &output_path, double dpi)
{
    if (!find_bucket(extractor, color_key))
        return false;
    try {
        draw_ink(extractor, color_key, dpi)->pixmap().save_png(output_path);
    } catch (const std::exception &e) {
        log_line("", std::string("Error saving color mask: ") + e.what());
        return false;
    }
    return true;
}

QImage render_color_mask(const ColorExtractor &extractor, const std::string &color_key, double dpi)
{
    const auto canvas = draw_ink(extractor, color_key, dpi);
    return canvas ? canvas->image() : QImage();
}

bool export_elements_batch_mask(const ColorExtractor &extractor, const QStringList &elem_ids,
                                const QString &output_path, double dpi, bool as_mask)
{
    (void)as_mask; // masks are the only mode
    if (elem_ids.isEmpty())
        return false;
    draw_batch(extractor, elem_ids, dpi)->pixmap().save_png(output_path);
    return true;
}

QImage render_elements_batch_mask(const ColorExtractor &extractor, const QStringList &elem_ids, double dpi)
{
    if (elem_ids.isEmpty())
        return {};
    return draw_batch(extractor, elem_ids, dpi)->image();
}

QImage render_color_coverage(const ColorExtractor &extractor, const std::string &color_key, double dpi)
{
    const ColorBucket *bucket = find_bucket(extractor, color_key);
    if (!bucket)
        return {};
    // Glyphs drawn on an alpha-only pixmap differ from their alpha on RGB in the
    // last bit: inks with text take the full render.
    for (const ElementPtr &item : bucket->items)
        if (item && item->type == "text")
            return alpha_channel(render_color_mask(extractor, color_key, dpi));
    return draw_ink(extractor, color_key, dpi, MaskCanvas::Pixels::Coverage)->coverage();
}

namespace {

PlacedMember placed_of(const MaskCanvas &canvas, QImage coverage)
{
    return {std::move(coverage), canvas.offset(), canvas.page_size()};
}

bool has_text(const ColorBucket &bucket)
{
    for (const ElementPtr &item : bucket.items)
        if (item && item->type == "text")
            return true;
    return false;
}

} // namespace

PlacedMember render_color_coverage_placed(const ColorExtractor &extractor, const std::string &color_key,
                                          double dpi)
{
    const ColorBucket *bucket = find_bucket(extractor, color_key);
    if (!bucket)
        return {};
    // Inks with text: the alpha of the RGB render, as render_color_coverage.
    if (has_text(*bucket)) {
        const auto canvas = draw_ink(extractor, color_key, dpi, MaskCanvas::Pixels::Transparent,
                                     MaskCanvas::Extent::Drawn);
        return placed_of(*canvas, alpha_channel(canvas->image()));
    }
    const auto canvas = draw_ink(extractor, color_key, dpi, MaskCanvas::Pixels::Coverage,
                                 MaskCanvas::Extent::Drawn);
    return placed_of(*canvas, canvas->coverage());
}

PlacedMember render_elements_batch_placed(const ColorExtractor &extractor, const QStringList &elem_ids,
                                          double dpi)
{
    if (elem_ids.isEmpty())
        return {};
    const auto canvas = draw_batch(extractor, elem_ids, dpi, MaskCanvas::Pixels::White,
                                   MaskCanvas::Extent::Drawn);
    return placed_of(*canvas, to_grey(canvas->image()));
}

PlacedImage render_color_mask_part(const ColorExtractor &extractor, const std::string &color_key, double dpi)
{
    const auto canvas = draw_ink(extractor, color_key, dpi, MaskCanvas::Pixels::Transparent,
                                 MaskCanvas::Extent::Drawn);
    if (!canvas)
        return {};
    return {canvas->image(), canvas->offset(), canvas->page_size()};
}

PlacedImage render_elements_batch_part(const ColorExtractor &extractor, const QStringList &elem_ids, double dpi)
{
    if (elem_ids.isEmpty())
        return {};
    const auto canvas = draw_batch(extractor, elem_ids, dpi, MaskCanvas::Pixels::White,
                                   MaskCanvas::Extent::Drawn);
    return {canvas->image(), canvas->offset(), canvas->page_size()};
}

} // namespace zentile
