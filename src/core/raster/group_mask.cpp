#include "core/raster/group_mask.h"

#include "core/mask_shapes/mask_shape.h"
#include "core/raster/temp_names.h"
#include "core/util/text.h"

#include <QPainter>

#include <algorithm>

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

QImage fit_member_by_aspect(const QImage &grey_in, QSize canvas, MemberScaling scaling)
{
    const QImage grey = to_grey(grey_in);
    if (canvas.isEmpty())
        return {};
    QImage out = new_raster(canvas, QImage::Format_Grayscale8);
    if (grey.isNull())
        return out;
    const int pw = canvas.width();
    const int ph = canvas.height();
    const double lr = grey.height() > 0 ? double(grey.width()) / double(grey.height()) : 1.0;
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
    nw = std::max(nw, 1);
    nh = std::max(nh, 1);
    QImage scaled;
    if (scaling == MemberScaling::Lanczos)
        scaled = resize_lanczos(grey, QSize(nw, nh));
    else
        scaled = grey.size() == QSize(nw, nh)
                     ? grey
                     : grey.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    paste(out, scaled, QPoint((pw - nw) / 2, (ph - nh) / 2));
    return out;
}

QImage shape_member_mask(const MaskShape &shape, QSize size, bool feather)
{
    if (size.isEmpty())
        return {};
    const bool subtract = shape.blend_mode == QStringLiteral("subtract");
    const uchar background = subtract ? 255 : 0;
    // Painted on RGBA: QPainter's antialiasing on 8-bit grey is not reliable in every
    // Qt build; the grey is read back from the red channel.
    QImage img(size, QImage::Format_RGBA8888);
    img.fill(QColor(background, background, background));
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(subtract ? Qt::black : Qt::white);
        p.drawPath(shape.get_mask_path(size.width(), size.height()));
    }
    QImage grey = to_grey(to_rgb(img));
    if (feather && shape.fading > 0.0)
        grey = blur(grey, shape_softness_radius(shape.fading, size.width(), size.height()), true);
    return grey;
}

GroupMaskCanvas::GroupMaskCanvas(QSize size, MemberScaling scaling)
    : _canvas(new_raster(size, QImage::Format_Grayscale8)), _scaling(scaling)
{
}

void GroupMaskCanvas::add(const QImage &member, MaskBlend blend)
{
    if (member.isNull() || _canvas.isNull())
        return;
    const QImage fitted = fit_member_by_aspect(member_coverage(member), _canvas.size(), _scaling);
    if (blend == MaskBlend::Multiply)
        multiply(_canvas, fitted);
    else
        lighten(_canvas, fitted);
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

QImage compose_group_mask(const Json &entries, const GroupMaskSite &site, MemberMaskSource &source)
{
    GroupMaskCanvas canvas(site.canvas, site.scaling);
    if (!entries.is_array())
        return canvas.image();

    const QStringList batch = element_ids_of(entries);
    if (!batch.isEmpty()) {
        canvas.add(source.element_batch(batch), MaskBlend::Lighten);
        source.entry_done();
    }

    auto add_entry = [&](const Json &e) {
        const std::string type = entry_type(e);
        const Json id = e.contains("id") ? e["id"] : Json();
        if (type == "Color") {
            canvas.add(source.ink(member_key(id)), MaskBlend::Lighten);
        } else if (type == "Layer" || type == "Sub-Layer") {
            canvas.add(source.layer(id), MaskBlend::Lighten);
        } else if (type == "Shape") {
            if (!site.shapes || !e.contains("shape_data"))
                return;
            const auto shape = MaskShape::from_dict(e["shape_data"]);
            if (!shape)
                return;
            const bool subtract = site.subtract && shape->blend_mode == QStringLiteral("subtract");
            const QImage raster = shape_member_mask(*shape, site.canvas, site.feather_shapes);
            source.shape_rendered(e, raster);
            canvas.add(raster, subtract ? MaskBlend::Multiply : MaskBlend::Lighten);
        } else {
            return;
        }
        source.entry_done();
    };

    if (!site.by_kind) {
        for (const Json &e : entries)
            if (e.is_object() && entry_type(e) != "Element")
                add_entry(e);
    } else {
        for (const char *kind : {"Color", "Layer", "Shape"}) {
            for (const Json &e : entries) {
                if (!e.is_object())
                    continue;
                const std::string type = entry_type(e);
                const bool match = std::string(kind) == "Layer" ? (type == "Layer" || type == "Sub-Layer")
                                                                 : type == kind;
                if (match)
                    add_entry(e);
            }
        }
    }
    return canvas.image();
}

} // namespace zentile
