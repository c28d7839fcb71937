#include "core/geometry/box_unwrap_remapper.h"

#include "core/engine/engine_loader.h"
#include "core/engine/nodrix_engine.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/numbers.h"
#include "core/util/paths.h"
#include "core/util/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zentile {

namespace {

constexpr const char *tag = "UV_MAPPER:";

struct Roi
{
    double x = 0.5, y = 0.5, w = 0.001, h = 0.001;
    double cx = 0.0, cy = 0.0, ratio = 1.0;
};

Roi make_roi(const NormRect &e)
{
    Roi r{e.x, e.y, e.w, e.h};
    r.cx = e.x + e.w / 2.0;
    r.cy = e.y + e.h / 2.0;
    r.ratio = e.h > 0.0 ? e.w / e.h : 1.0;
    return r;
}

// Sides in the order this path makes texture coordinates and prints them.
enum Side { Left, Front, Right, Back, Top, Bottom, SideCount };
const char *const side_names[SideCount] = {"left", "front", "right", "back", "top", "bottom"};

// The whole text of a file.
QByteArray read_text(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error("UV_MAPPER: cannot read " + u8(path) + ": " + u8(f.errorString()));
    return f.readAll();
}

std::string f3(double v)
{
    return format_fixed(v, 3);
}
std::string f4(double v)
{
    return format_fixed(v, 4);
}

std::string roi_text(const Roi &r, bool with_ratio)
{
    std::string s = "x=" + f3(r.x) + " y=" + f3(r.y) + " w=" + f3(r.w) + " h=" + f3(r.h);
    if (with_ratio)
        s += " ratio=" + f3(r.ratio);
    return s;
}

} // namespace

NormRect roi_extract(const RoiItem &item)
{
    if (const auto *rect = std::get_if<QRectF>(&item))
        return {rect->x(), rect->y(), rect->width(), rect->height()};
    if (const auto *e = std::get_if<NormRect>(&item))
        return *e;
    const Json &map = std::get<Json>(item);
    if (!map.is_object())
        throw Error("ROI item is not a map");
    NormRect r;
    double *fields[4] = {&r.x, &r.y, &r.w, &r.h};
    const char *keys[4] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        const auto it = map.find(keys[i]);
        if (it == map.end())
            throw Error(std::string("ROI map has no key '") + keys[i] + "'");
        if (!it->is_number())
            throw Error(std::string("ROI value '") + keys[i] + "' is not a number");
        *fields[i] = it->get<double>();
    }
    return r;
}

QString remap_box_uvs_in_application(const QString &filepath, const QString &out_path,
                                     const std::vector<RoiItem> &multi_roi_rects, int front_face_offset)
{
    return remap_box_uvs_in_application(filepath, out_path, multi_roi_rects, front_face_offset,
                                        UnwrapChunking{});
}

QString remap_box_uvs_in_application(const QString &filepath, const QString &out_path,
                                     const std::vector<RoiItem> &multi_roi_rects, int front_face_offset,
                                     const UnwrapChunking &chunking, UnwrapMesh *written)
{
    if (written)
        written->clear();
    const QByteArray text = read_text(filepath);
    const unsigned threads = chunking.thread_count();
    UnwrapObj obj = read_unwrap_obj(std::string_view(text.constData(), static_cast<size_t>(text.size())),
                                    chunking);
    const auto &vertices = obj.vertices;
    const size_t face_count = obj.face_count;
    if (face_count == 0)
        return filepath;
    if (vertices.empty())
        throw Error("UV_MAPPER: faces without points in " + u8(filepath));
    const int point_count = static_cast<int>(vertices.size());
    for (const UnwrapObjChunk &c : obj.chunks)
        for (size_t f = 0; f < c.face_count(); ++f) {
            if (c.face_start[f] == c.face_start[f + 1])
                throw Error("UV_MAPPER: a face without corners in " + u8(filepath));
            for (size_t i = c.face_start[f]; i < c.face_start[f + 1]; ++i) {
                const auto &k = c.corners[i];
                if (k.first < 0 || k.first >= point_count)
                    throw Error("UV_MAPPER: face vertex " + std::to_string(k.first + 1) + " outside the " +
                                std::to_string(point_count) + " points of " + u8(filepath));
            }
        }

    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = hi[k] = vertices[0][static_cast<size_t>(k)];
        for (const auto &p : vertices) {
            lo[k] = std::min(lo[k], p[static_cast<size_t>(k)]);
            hi[k] = std::max(hi[k], p[static_cast<size_t>(k)]);
        }
    }
    const double W = hi[0] - lo[0], H = hi[1] - lo[1], D = hi[2] - lo[2];
    log_line(tag, "Box dims W=" + f3(W) + " H=" + f3(H) + " D=" + f3(D) +
                      " | front_face_offset=" + std::to_string(front_face_offset));

    std::vector<Roi> rois;
    for (const RoiItem &item : multi_roi_rects)
        rois.push_back(make_roi(roi_extract(item)));
    {
        std::string list = "[";
        for (size_t i = 0; i < rois.size(); ++i)
            list += (i ? ", '" : "'") + roi_text(rois[i], true) + "'";
        log_line(tag, std::to_string(rois.size()) + " ROIs: " + list + "]");
    }

    // Layout: one horizontal band, or a band with ROIs above and below it.
    const auto by_x = [](const Roi &a, const Roi &b) { return a.x < b.x; };
    std::vector<Roi> horizontal, top, bottom;
    const size_t n = rois.size();
    if (n <= 4) {
        horizontal = rois;
    } else {
        std::vector<Roi> by_cy = rois;
        std::stable_sort(by_cy.begin(), by_cy.end(), [](const Roi &a, const Roi &b) { return a.cy < b.cy; });
        const double median_y = by_cy[n / 2].cy;
        double band_height = 0.0;
        for (const Roi &r : rois)
            band_height = std::max(band_height, r.h);
        band_height *= 0.5;
        for (const Roi &r : rois) {
            if (std::fabs(r.cy - median_y) < band_height)
                horizontal.push_back(r);
            else if (r.cy < median_y)
                top.push_back(r);
            else
                bottom.push_back(r);
        }
        if (horizontal.size() < 2) {
            horizontal.clear();
            top.clear();
            bottom.clear();
            for (const Roi &r : rois) {
                if (r.ratio < 1.5)
                    horizontal.push_back(r);
                else if (r.cy < median_y)
                    top.push_back(r);
                else
                    bottom.push_back(r);
            }
        }
    }
    std::stable_sort(horizontal.begin(), horizontal.end(), by_x);
    log_line(tag, "Horizontal band: " + std::to_string(horizontal.size()) + " ROIs, Top: " +
                      std::to_string(top.size()) + ", Bottom: " + std::to_string(bottom.size()));

    // Nearest box plane per face; the first least distance wins. Faces and corners
    // per side and chunk give every chunk the place of its texture coordinates.
    using SideCounts = std::array<size_t, SideCount>;
    std::vector<SideCounts> faces_of(obj.chunks.size()), corners_of(obj.chunks.size());
    parallel_for(obj.chunks.size(), threads, [&](size_t ci) {
        UnwrapObjChunk &ch = obj.chunks[ci];
        ch.side.resize(ch.face_count());
        for (size_t f = 0; f < ch.face_count(); ++f) {
            double c[3] = {0.0, 0.0, 0.0};
            for (size_t i = ch.face_start[f]; i < ch.face_start[f + 1]; ++i)
                for (int k = 0; k < 3; ++k)
                    c[k] += vertices[static_cast<size_t>(ch.corners[i].first)][static_cast<size_t>(k)];
            for (double &v : c)
                v = v / static_cast<double>(ch.face_start[f + 1] - ch.face_start[f]);
            const double dist[6] = {c[0] - lo[0], hi[0] - c[0], c[1] - lo[1],
                                    hi[1] - c[1], c[2] - lo[2], hi[2] - c[2]};
            const Side order[6] = {Left, Right, Bottom, Top, Back, Front};
            int best = 0;
            for (int s = 1; s < 6; ++s)
                if (dist[s] < dist[best])
                    best = s;
            ch.side[f] = static_cast<uint8_t>(order[best]);
            ++faces_of[ci][order[best]];
            corners_of[ci][order[best]] += ch.face_start[f + 1] - ch.face_start[f];
        }
    });
    SideCounts side_face_count{};
    for (const SideCounts &counts : faces_of)
        for (int s = 0; s < SideCount; ++s)
            side_face_count[s] += counts[s];
    for (int s = 0; s < SideCount; ++s)
        log_line(tag,
                 std::string("Side '") + side_names[s] + "': " + std::to_string(side_face_count[s]) + " faces");

    const double fb_ratio = H > 0.0 ? W / H : 1.0;
    const double lr_ratio = H > 0.0 ? D / H : 1.0;
    std::vector<Roi> wide, narrow;
    for (const Roi &r : horizontal)
        (std::fabs(r.ratio - fb_ratio) <= std::fabs(r.ratio - lr_ratio) ? wide : narrow).push_back(r);
    log_line(tag, "Wide ROIs (front/back): " + std::to_string(wide.size()) +
                      ", Narrow ROIs (left/right): " + std::to_string(narrow.size()));

    const Side base[4] = {Front, Right, Back, Left};
    Side wrap[4] = {Front, Right, Back, Left};
    const long long r = py_mod(static_cast<long long>(front_face_offset), 4); // -1 acts as 3
    if (r > 0)
        for (int i = 0; i < 4; ++i)
            wrap[i] = base[(i - r + 4) % 4];

    std::array<std::optional<Roi>, SideCount> side_roi;
    bool assigned = false;
    if (!wide.empty() && !narrow.empty()) {
        std::vector<Roi> tagged = wide;
        tagged.insert(tagged.end(), narrow.begin(), narrow.end());
        std::stable_sort(tagged.begin(), tagged.end(), by_x);
        for (size_t i = 0; i < tagged.size() && i < 4; ++i)
            side_roi[wrap[i]] = tagged[i];
        assigned = true;
    } else if (wide.size() >= 2) {
        side_roi[wrap[0]] = wide[0];
        side_roi[wrap[2]] = wide[1];
        assigned = true;
    }
    if (!assigned)
        for (size_t i = 0; i < horizontal.size() && i < 4; ++i)
            side_roi[wrap[i]] = horizontal[i];
    if (!top.empty())
        side_roi[Top] = top[0];
    if (!bottom.empty())
        side_roi[Bottom] = bottom[0];
    for (size_t i = 4; i < horizontal.size(); ++i) {
        if (!side_roi[Top])
            side_roi[Top] = horizontal[i];
        else if (!side_roi[Bottom])
            side_roi[Bottom] = horizontal[i];
    }

    const auto dims = [&](int s) -> std::pair<double, double> {
        if (s == Left || s == Right)
            return {D, H};
        if (s == Front || s == Back)
            return {W, H};
        return {W, D};
    };
    for (int s : {Left, Front, Right, Back})
        if (side_roi[s]) {
            const auto [dw, dh] = dims(s);
            log_line(tag, std::string("Matched '") + side_names[s] + "' (3D: " + f3(dw) + "x" + f3(dh) +
                              ") -> ROI " + roi_text(*side_roi[s], true));
        }
    if (!top.empty())
        log_line(tag, "Matched 'top' -> ROI " + roi_text(top[0], false));
    if (!bottom.empty())
        log_line(tag, "Matched 'bottom' -> ROI " + roi_text(bottom[0], false));

    struct Frame
    {
        Roi roi;
        double fw, fh;
    };
    std::array<Frame, SideCount> frames;
    for (int s = 0; s < SideCount; ++s) {
        auto [fw, fh] = dims(s);
        frames[s] = {side_roi[s] ? *side_roi[s] : Roi{}, std::max(fw, 0.0001), std::max(fh, 0.0001)};
    }
    std::vector<SideCounts> first_vt(obj.chunks.size());
    size_t vt_count = 0;
    for (int s = 0; s < SideCount; ++s)
        for (size_t ci = 0; ci < obj.chunks.size(); ++ci) {
            first_vt[ci][s] = vt_count;
            vt_count += corners_of[ci][s];
        }
    using Range = std::array<double, 4>; // u min, u max, v min, v max
    std::vector<std::array<Range, SideCount>> chunk_ranges(obj.chunks.size());
    // Not zeroed first: every coordinate is written once, by the thread of its chunk.
    const std::unique_ptr<std::array<double, 2>[]> new_vts(new std::array<double, 2>[vt_count]);
    parallel_for(obj.chunks.size(), threads, [&](size_t ci) {
        UnwrapObjChunk &ch = obj.chunks[ci];
        ch.corner_vt.assign(ch.corners.size(), 0);
        SideCounts next = first_vt[ci];
        auto &ranges = chunk_ranges[ci];
        ranges.fill({1e300, -1e300, 1e300, -1e300});
        for (size_t f = 0; f < ch.face_count(); ++f) {
            const int s = ch.side[f];
            const Frame &fr = frames[s];
            for (size_t i = ch.face_start[f]; i < ch.face_start[f + 1]; ++i) {
                const auto &p = vertices[static_cast<size_t>(ch.corners[i].first)];
                double lx = 0.0, ly = 0.0;
                switch (s) {
                case Front:
                    lx = p[0] - lo[0];
                    ly = p[1] - lo[1];
                    break;
                case Back:
                    lx = hi[0] - p[0];
                    ly = p[1] - lo[1];
                    break;
                case Right:
                    lx = hi[2] - p[2];
                    ly = p[1] - lo[1];
                    break;
                case Left:
                    lx = p[2] - lo[2];
                    ly = p[1] - lo[1];
                    break;
                case Top:
                    lx = p[0] - lo[0];
                    ly = hi[2] - p[2];
                    break;
                default:
                    lx = p[0] - lo[0];
                    ly = p[2] - lo[2];
                    break;
                }
                const double un = std::clamp(lx / fr.fw, 0.0, 1.0);
                const double vn = std::clamp(ly / fr.fh, 0.0, 1.0);
                const double u = fr.roi.x + un * fr.roi.w;
                const double v = 1.0 - (fr.roi.y + (1.0 - vn) * fr.roi.h);
                const size_t k = next[s]++;
                new_vts[k] = {u, v};
                ch.corner_vt[i] = static_cast<int>(k + 1);
                auto &rg = ranges[s];
                rg = {std::min(rg[0], u), std::max(rg[1], u), std::min(rg[2], v), std::max(rg[3], v)};
            }
        }
    });
    // Chunk ranges joined in file order: of equal values the first one stays.
    std::array<Range, SideCount> ranges;
    ranges.fill({1e300, -1e300, 1e300, -1e300});
    for (const auto &cr : chunk_ranges)
        for (int s = 0; s < SideCount; ++s) {
            auto &rg = ranges[s];
            rg = {std::min(rg[0], cr[s][0]), std::max(rg[1], cr[s][1]), std::min(rg[2], cr[s][2]),
                  std::max(rg[3], cr[s][3])};
        }
    log_line(tag, "Generated " + std::to_string(vt_count) + " UV coordinates");
    for (int s = 0; s < SideCount; ++s) {
        const std::string name = side_names[s];
        if (side_face_count[s] == 0) {
            log_line(tag, "DIAGNOSTIC '" + name + "': no faces");
            continue;
        }
        const auto &rg = ranges[s];
        log_line(tag, "DIAGNOSTIC '" + name + "' (" + std::to_string(side_face_count[s]) + " faces): U=[" +
                          f4(rg[0]) + ", " + f4(rg[1]) + "] V=[" + f4(rg[2]) + ", " + f4(rg[3]) + "] | " +
                          (side_roi[s] ? "ROI x=" + f3(side_roi[s]->x) + " w=" + f3(side_roi[s]->w)
                                       : std::string("NO ROI")));
    }
    write_unwrap_obj(filepath, out_path, obj, {new_vts.get(), vt_count}, threads, written);
    return out_path;
}

namespace {

QString remap(const QString &filepath, const std::vector<RoiItem> &multi_roi_rects, int front_face_offset,
              UnwrapMesh *mesh)
{
    if (mesh)
        mesh->clear();
    if (multi_roi_rects.empty())
        return filepath;
    const QString out_path =
        QDir(private_temp_dir()).filePath(QStringLiteral("zt_remapped_box_") + QFileInfo(filepath).fileName());
    try {
        (void)acquire_engine();
    } catch (const EngineLoadError &) {
        return remap_box_uvs_in_application(filepath, out_path, multi_roi_rects, front_face_offset,
                                            UnwrapChunking{}, mesh);
    }
    std::vector<engine::RoiRow> maps;
    for (const RoiItem &item : multi_roi_rects) {
        const NormRect e = roi_extract(item);
        maps.push_back({e.x, e.y, e.w, e.h});
    }
    log_line(tag, "🚀 USING ULTRA-FAST NATIVE ENGINE (nodrix)");
    if (mesh)
        return qs(engine::apply_smart_uv_remapping(u8(filepath), u8(out_path), maps, front_face_offset, *mesh));
    return qs(engine::apply_smart_uv_remapping(u8(filepath), u8(out_path), maps, front_face_offset));
}

} // namespace

QString apply_smart_uv_remapping(const QString &filepath, const std::vector<RoiItem> &multi_roi_rects,
                                 int front_face_offset)
{
    return remap(filepath, multi_roi_rects, front_face_offset, nullptr);
}

QString apply_smart_uv_remapping(const QString &filepath, const std::vector<RoiItem> &multi_roi_rects,
                                 int front_face_offset, UnwrapMesh &mesh)
{
    return remap(filepath, multi_roi_rects, front_face_offset, &mesh);
}

} // namespace zentile
