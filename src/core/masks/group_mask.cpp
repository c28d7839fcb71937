#include "core/masks/group_mask.h"

#include "core/mask_shapes/mask_shape.h"
#include "core/masks/member_cache.h"
#include "core/masks/smooth_fit.h"
#include "core/raster/image_ops.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/parallel_for.h"
#include "core/util/text.h"

#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace zentile {

namespace {

std::string entry_type(const Json &e)
{
    const auto t = e.find("type");
    return (t != e.end() && t->is_string()) ? t->get<std::string>() : std::string();
}

} // namespace

QImage member_coverage(const QImage &member)
{
    const QImage m = to_data_format(member);
    if (m.isNull())
        return m;
    return m.hasAlphaChannel() ? alpha_channel(m) : to_grey(m);
}

namespace {

// The size a member of aspect grey_size takes on the canvas.
QSize fitted_size(QSize grey_size, QSize canvas)
{
    const int pw = canvas.width();
    const int ph = canvas.height();
    const double lr = grey_size.height() > 0 ? double(grey_size.width()) / double(grey_size.height()) : 1.0;
    const double cr = ph != 0 ? double(pw) / double(ph) : 1.0;
    int nw = 0;
    int nh = 0;
    if (lr > cr) {
        nw = pw;
        nh = int(pw / lr);
    } else {
        nh = ph;
        nw = int(ph * lr);
    }
    // An extreme aspect would give a zero side, which no resampler takes.
    return {std::max(nw, 1), std::max(nh, 1)};
}

} // namespace

QImage fit_member_by_aspect(const QImage &grey_in, QSize canvas, MemberScaling scaling)
{
    const QImage grey = to_grey(grey_in);
    if (canvas.isEmpty())
        return {};
    if (grey.isNull())
        return new_raster(canvas, QImage::Format_Grayscale8);
    const QSize n = fitted_size(grey.size(), canvas);
    QImage scaled;
    if (grey.size() == n)
        scaled = grey;
    else if (scaling == MemberScaling::Lanczos)
        scaled = resize_lanczos(grey, n);
    else
        scaled = grey.scaled(n.width(), n.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Filling the whole canvas: the scaled image is the result.
    if (n == canvas)
        return scaled;
    QImage out = new_raster(canvas, QImage::Format_Grayscale8);
    paste(out, scaled, QPoint((canvas.width() - n.width()) / 2, (canvas.height() - n.height()) / 2));
    return out;
}

QImage fitted_member(const QImage &member, QSize canvas, MemberScaling scaling)
{
    if (member.isNull())
        return {};
    return fit_member_by_aspect(member_coverage(member), canvas, scaling);
}

PlacedMember place_whole(const QImage &member)
{
    if (member.isNull())
        return {};
    return {member_coverage(member), QPoint(0, 0), member.size()};
}

QImage whole_image(const PlacedImage &part)
{
    if (part.isNull())
        return {};
    if (part.at == QPoint(0, 0) && part.image.size() == part.frame)
        return part.image;
    const QImage box = to_data_format(part.image);
    QImage out = new_raster(part.frame, box.isNull() ? QImage::Format_Grayscale8 : box.format());
    if (!box.isNull())
        paste(out, box, part.at);
    return out;
}

PlacedMember placed_coverage(const PlacedImage &part)
{
    if (part.isNull())
        return {};
    return {part.image.isNull() ? QImage() : member_coverage(part.image), part.at, part.frame};
}

QImage whole_coverage(const PlacedMember &member)
{
    if (member.isNull())
        return {};
    if (member.at == QPoint(0, 0) && member.coverage.size() == member.frame)
        return to_grey(member.coverage);
    QImage out = new_raster(member.frame, QImage::Format_Grayscale8);
    if (!member.coverage.isNull())
        paste(out, to_grey(member.coverage), member.at);
    return out;
}

FittedMember fit_placed_member(const PlacedMember &member, QSize canvas, MemberScaling scaling)
{
    if (member.isNull() || canvas.isEmpty())
        return {};
    const QSize n = fitted_size(member.frame, canvas);
    const QPoint centred((canvas.width() - n.width()) / 2, (canvas.height() - n.height()) / 2);
    if (n != member.frame && scaling == MemberScaling::Smooth && !scaled_by_area(member.frame, n)) {
        // the toolkit paints small frames: the whole image
        return {fit_member_by_aspect(whole_coverage(member), canvas, scaling), QPoint(0, 0)};
    }
    if (member.coverage.isNull())
        return {};
    QPoint at;
    QImage part;
    if (scaling == MemberScaling::Smooth) {
        ScaledPart scaled = smooth_scale_part(member.coverage, member.at, member.frame, n);
        part = std::move(scaled.grey);
        at = scaled.at;
    } else {
        part = resize_lanczos_part(to_grey(member.coverage), member.at, member.frame, n, at);
    }
    if (part.isNull())
        return {};
    // The fitted image is cut to the canvas before it is placed.
    const QRect on_fit = QRect(at, part.size()) & QRect(QPoint(0, 0), n);
    if (on_fit.isEmpty())
        return {};
    if (on_fit.size() != part.size())
        part = part.copy(on_fit.translated(-at));
    return {part, on_fit.topLeft() + centred};
}

uchar shape_background(const MaskShape &shape)
{
    return shape.blend_mode == QStringLiteral("subtract") ? 255 : 0;
}

PlacedImage shape_member_part(const MaskShape &shape, QSize size)
{
    if (size.isEmpty())
        return {};
    const bool subtract = shape_background(shape) == 255;
    const uchar background = shape_background(shape);
    const QPainterPath path = shape.get_mask_path(size.width(), size.height());
    // Antialiasing reaches the pixels the outline's points touch; two more on each
    // side for the rasteriser's rounding.
    const QRectF reach = path.controlPointRect();
    const QRect frame(QPoint(0, 0), size);
    QRect box;
    if (!path.isEmpty() && std::isfinite(reach.left()) && std::isfinite(reach.right()) &&
        std::isfinite(reach.top()) && std::isfinite(reach.bottom())) {
        const auto lo = [](double v) { return int(std::clamp(std::floor(v), -1e6, 1e6)) - 2; };
        const auto hi = [](double v) { return int(std::clamp(std::ceil(v), -1e6, 1e6)) + 2; };
        box = QRect(QPoint(lo(reach.left()), lo(reach.top())), QPoint(hi(reach.right()), hi(reach.bottom()))) &
              frame;
    }
    if (box.isEmpty())
        return {QImage(), QPoint(0, 0), size};
    // Painted on RGBA: QPainter's antialiasing on 8-bit grey is not reliable in every
    // Qt build; the grey is read back from the colour channels. The painter moves by
    // whole pixels, which the rasteriser's coverage follows exactly.
    QImage img(box.size(), QImage::Format_RGBA8888);
    img.fill(QColor(background, background, background));
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(subtract ? Qt::black : Qt::white);
        p.translate(-box.x(), -box.y());
        p.drawPath(path);
    }
    return {to_grey(img), box.topLeft(), size};
}

QImage shape_member_mask(const MaskShape &shape, QSize size, bool feather)
{
    if (size.isEmpty())
        return {};
    const PlacedImage part = shape_member_part(shape, size);
    QImage grey = new_raster(size, QImage::Format_Grayscale8, RasterFill::grey(shape_background(shape)));
    if (!part.image.isNull())
        paste(grey, part.image, part.at);
    if (feather && shape.fading > 0.0)
        grey = blur(grey, shape_softness_radius(shape.fading, size.width(), size.height()), true);
    return grey;
}

GroupMaskCanvas::GroupMaskCanvas(QSize size, MemberScaling scaling)
    : _canvas(new_raster(size, QImage::Format_Grayscale8)), _scaling(scaling)
{}

void GroupMaskCanvas::add(const QImage &member, MaskBlend blend)
{
    if (member.isNull() || _canvas.isNull())
        return;
    add_fitted(fitted_member(member, _canvas.size(), _scaling), blend);
}

void GroupMaskCanvas::add_fitted(const QImage &fitted, MaskBlend blend)
{
    if (fitted.isNull() || _canvas.isNull())
        return;
    if (blend == MaskBlend::Multiply)
        multiply(_canvas, fitted);
    else
        lighten(_canvas, fitted);
}

void GroupMaskCanvas::lighten_fitted(const FittedMember &fitted)
{
    if (fitted.grey.isNull() || _canvas.isNull())
        return;
    lighten_at(_canvas, fitted.grey, fitted.at);
}

void GroupMaskCanvas::combine_part(const QImage &part, QPoint at, MaskBlend blend)
{
    if (part.isNull() || _canvas.isNull())
        return;
    const QImage grey = to_grey(part);
    if (blend == MaskBlend::Multiply)
        multiply_at(_canvas, grey, at);
    else
        lighten_at(_canvas, grey, at);
}

void GroupMaskCanvas::lighten_fitted(const std::vector<FittedMember> &fitted)
{
    if (_canvas.isNull())
        return;
    std::vector<std::pair<QImage, QPoint>> parts;
    parts.reserve(fitted.size());
    for (const FittedMember &f : fitted)
        if (!f.grey.isNull())
            parts.emplace_back(f.grey, f.at);
    lighten_all_at(_canvas, parts);
}

QStringList element_ids_of(const Json &entries)
{
    QStringList ids;
    if (!entries.is_array())
        return ids;
    for (const Json &e : entries) {
        if (e.is_object() && entry_type(e) == "Element" && e.contains("id"))
            ids << member_key(e["id"]);
    }
    return ids;
}

namespace {

using Reports = std::vector<std::function<void()>>;

// The reports of the member the calling worker renders; null elsewhere.
thread_local Reports *t_reports = nullptr;

enum class StepKind { Batch, Ink, Layer, Shape };

// One member of the mask, in the order it is combined.
struct Step
{
    StepKind kind = StepKind::Batch;
    const Json *entry = nullptr;
};

std::vector<Step> steps_of(const Json &entries, const GroupMaskSite &site, bool batch)
{
    std::vector<Step> steps;
    if (batch)
        steps.push_back({StepKind::Batch, nullptr});
    auto step_of = [&](const Json &e) {
        const std::string type = entry_type(e);
        if (type == "Color")
            steps.push_back({StepKind::Ink, &e});
        else if (type == "Layer" || type == "Sub-Layer")
            steps.push_back({StepKind::Layer, &e});
        else if (type == "Shape" && site.shapes && e.contains("shape_data"))
            steps.push_back({StepKind::Shape, &e});
    };
    if (!site.by_kind) {
        for (const Json &e : entries)
            if (e.is_object() && entry_type(e) != "Element")
                step_of(e);
        return steps;
    }
    for (const char *kind : {"Color", "Layer", "Shape"}) {
        for (const Json &e : entries) {
            if (!e.is_object())
                continue;
            const std::string type = entry_type(e);
            const bool match = std::string(kind) == "Layer" ? (type == "Layer" || type == "Sub-Layer")
                                                            : type == kind;
            if (match)
                step_of(e);
        }
    }
    return steps;
}

Json entry_id(const Json &e)
{
    return e.contains("id") ? e["id"] : Json();
}

// The member of a batch, ink or layer step as the source renders it.
PlacedMember render_member(MemberMaskSource &source, const Step &step, const QStringList &batch)
{
    switch (step.kind) {
    case StepKind::Batch:
        return source.placed_element_batch(batch);
    case StepKind::Ink:
        return source.placed_ink(member_key(entry_id(*step.entry)));
    case StepKind::Layer:
        return source.placed_layer(entry_id(*step.entry));
    case StepKind::Shape:
        break;
    }
    return {};
}

// The member fitted to the site's canvas, kept in the site's fits when it is cached.
FittedMember fit_for_site(const PlacedMember &member, const GroupMaskSite &site)
{
    if (!site.fits || member.cache_key.empty() || member.isNull())
        return fit_placed_member(member, site.canvas, site.scaling);
    const std::string key = "fit|" + std::to_string(site.canvas.width()) + "x" +
                            std::to_string(site.canvas.height()) +
                            (site.scaling == MemberScaling::Smooth ? "|smooth|" : "|lanczos|") +
                            member.cache_key;
    const PlacedImage kept = site.fits->get(key, [&] {
        const FittedMember f = fit_placed_member(member, site.canvas, site.scaling);
        return PlacedImage{f.grey, f.at, site.canvas};
    });
    return {kept.image, kept.at};
}

// A shape step on the compositing thread: skipped (false) when the record gives no
// shape; throws zentile::Error for a broken record.
bool add_shape(GroupMaskCanvas &canvas, const Step &step, const GroupMaskSite &site, MemberMaskSource &source)
{
    const Json &e = *step.entry;
    const auto shape = MaskShape::from_dict(e["shape_data"]);
    if (!shape)
        return false;
    const bool subtract = site.subtract && shape->blend_mode == QStringLiteral("subtract");
    // A raster of the canvas's size enters unscaled: its box alone changes the canvas.
    if (!site.feather_shapes && !source.wants_shape_rasters() && !site.canvas.isEmpty() &&
        fitted_size(site.canvas, site.canvas) == site.canvas) {
        const PlacedImage part = shape_member_part(*shape, site.canvas);
        if (!subtract && shape_background(*shape) != 0) {
            // a "subtract" raster lightened in: white outside the box
            canvas.add(shape_member_mask(*shape, site.canvas, false), MaskBlend::Lighten);
            return true;
        }
        canvas.combine_part(part.image, part.at, subtract ? MaskBlend::Multiply : MaskBlend::Lighten);
        return true;
    }
    const QImage raster = shape_member_mask(*shape, site.canvas, site.feather_shapes);
    source.shape_rendered(e, raster);
    canvas.add(raster, subtract ? MaskBlend::Multiply : MaskBlend::Lighten);
    return true;
}

// What a worker hands back: the fitted member or its exception, and the reports
// made while it rendered.
struct Rendered
{
    FittedMember fitted;
    std::exception_ptr error;
    Reports reports;
};

// Members rendered ahead on worker threads of their own, taken in order.
class Ahead
{
public:
    Ahead(MemberMaskSource &source, const std::vector<Step> &steps, const QStringList &batch,
          const GroupMaskSite &site)
        : _source(source), _steps(steps), _batch(batch), _site(site)
    {
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i].kind != StepKind::Shape)
                _members.push_back(i);
        const int threads = std::max(2, QThread::idealThreadCount());
        const int limit = std::clamp(int(_members.size()), 1, std::min(_site.max_in_flight, threads));
        _limit = std::size_t(limit);
        // Several members in flight: each renders on its worker alone (row bands
        // inside them would only contend for the same cores).
        _one_thread_bands = limit >= 3;
        _results.resize(_members.size());
        // Fewer workers when the system has no more; with none, take() renders in place.
        _workers.emplace(std::size_t(limit), [this] { work(); });
    }

    ~Ahead()
    {
        {
            const std::lock_guard lock(_mutex);
            _stop = true;
        }
        _slot_free.notify_all();
        _workers.reset();
    }

    Ahead(const Ahead &) = delete;
    Ahead &operator=(const Ahead &) = delete;

    // The result of step i, the next member in order.
    Rendered take(std::size_t i)
    {
        if (_taken >= _members.size() || _members[_taken] != i)
            throw Error("member " + std::to_string(i) + " taken out of order");
        const std::size_t k = _taken++;
        if (_workers->empty())
            return render(_steps[i]);
        std::unique_lock lock(_mutex);
        _result_ready.wait(lock, [&] { return _results[k].has_value() || _failure; });
        if (!_results[k])
            std::rethrow_exception(_failure);
        Rendered r = std::move(*_results[k]);
        _results[k].reset();
        _done_taking = _taken;
        lock.unlock();
        _slot_free.notify_one();
        return r;
    }

    // True when the next member in order has been rendered (take() would not wait).
    [[nodiscard]] bool next_ready()
    {
        if (_taken >= _members.size() || _workers->empty())
            return false;
        const std::lock_guard lock(_mutex);
        return _results[_taken].has_value();
    }

private:
    // Never throws: a failure of the worker itself ends the wait of take().
    void work() noexcept
    {
        try {
            work_members();
        } catch (...) {
            {
                const std::lock_guard lock(_mutex);
                _failure = std::current_exception();
            }
            _result_ready.notify_all();
        }
    }

    void work_members()
    {
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock lock(_mutex);
                _slot_free.wait(lock, [&] {
                    return _stop || _next >= _members.size() || _next < _done_taking + _limit;
                });
                if (_stop || _next >= _members.size())
                    return;
                k = _next++;
            }
            Rendered r = render(_steps[_members[k]]);
            {
                const std::lock_guard lock(_mutex);
                _results[k] = std::move(r);
            }
            _result_ready.notify_one(); // only the compositing thread waits for results
        }
    }

    // Never throws: a failure travels in the result.
    Rendered render(const Step &step) const noexcept
    {
        Rendered r;
        try {
            std::optional<OneThreadBands> bands;
            if (_one_thread_bands)
                bands.emplace();
            t_reports = &r.reports;
            r.fitted = fit_for_site(render_member(_source, step, _batch), _site);
        } catch (...) {
            r.error = std::current_exception();
        }
        t_reports = nullptr;
        return r;
    }

    MemberMaskSource &_source;
    const std::vector<Step> &_steps;
    const QStringList &_batch;
    const GroupMaskSite &_site;
    std::vector<std::size_t> _members; // steps that render, in order
    std::size_t _limit = 1;
    bool _one_thread_bands = false;
    std::size_t _taken = 0; // compositing thread only

    std::mutex _mutex;
    std::condition_variable _result_ready; // the compositing thread waits here
    std::condition_variable _slot_free;    // the workers wait here
    bool _stop = false;
    std::size_t _next = 0;        // the next member a worker takes up
    std::size_t _done_taking = 0; // members taken by the compositing thread
    std::vector<std::optional<Rendered>> _results;
    std::exception_ptr _failure;
    std::optional<WorkerThreads> _workers;
};

} // namespace

void member_report(std::function<void()> report)
{
    if (!report)
        return;
    if (t_reports)
        t_reports->push_back(std::move(report));
    else
        report();
}

QImage compose_group_mask(const Json &entries, const GroupMaskSite &site, MemberMaskSource &source)
{
    GroupMaskCanvas canvas(site.canvas, site.scaling);
    if (!entries.is_array())
        return canvas.image();

    const QStringList batch = element_ids_of(entries);
    const std::vector<Step> steps = steps_of(entries, site, !batch.isEmpty());
    if (!source.concurrent()) {
        for (const Step &step : steps) {
            if (step.kind == StepKind::Shape) {
                if (!add_shape(canvas, step, site, source))
                    continue;
            } else {
                canvas.lighten_fitted(fit_for_site(render_member(source, step, batch), site));
            }
            source.entry_done();
        }
        return canvas.image();
    }

    Ahead ahead(source, steps, batch, site);
    // Members whose fits the site keeps are lightened together, those taken while the
    // next one is not ready yet (the canvas read once for them; lightening commutes);
    // others, one by one, held no longer than their turn.
    std::vector<FittedMember> taken;
    const std::size_t most_taken = site.fits ? std::size_t(std::max(site.max_in_flight, 1)) * 4 : 1;
    auto lighten_taken = [&] {
        if (taken.size() == 1)
            canvas.lighten_fitted(taken.front());
        else if (!taken.empty())
            canvas.lighten_fitted(taken);
        taken.clear();
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        if (step.kind == StepKind::Shape) {
            lighten_taken();
            if (!add_shape(canvas, step, site, source))
                continue;
        } else {
            Rendered r = ahead.take(i);
            for (const auto &report : r.reports)
                report();
            if (r.error)
                std::rethrow_exception(r.error);
            taken.push_back(std::move(r.fitted));
            if (taken.size() >= most_taken || !ahead.next_ready())
                lighten_taken();
        }
        source.entry_done();
    }
    lighten_taken();
    return canvas.image();
}

} // namespace zentile
