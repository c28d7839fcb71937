// The box unwrap itself, in 32-bit floats: each face goes to the nearest side of
// the model's bounding box and gets texture coordinates inside the ROI assigned to
// that side. Coordinates are numbered side by side (alphabetically), faces in file
// order; each chunk of faces is done on its own thread at its known place.

#include "nodrix_internal.h"
#include "nodrix_parallel.h"
#include "nodrix_remap.h"

#include <algorithm>
#include <cmath>

namespace nodrix {

namespace {

struct Roi
{
    float x = 0.5f, y = 0.5f, w = 0.001f, h = 0.001f;
    float cx = 0.0f, cy = 0.0f, ratio = 1.0f;
};

Roi make_roi(float x, float y, float w, float h)
{
    Roi r{x, y, w, h};
    r.cx = x + w * 0.5f;
    r.cy = y + h * 0.5f;
    r.ratio = h > 0.0f ? w / h : 1.0f;
    return r;
}

// Sides in alphabetical order: the order in which texture coordinates are made.
enum Side { Back, Bottom, Front, Left, Right, Top, SideCount };

struct Layout
{
    std::vector<Roi> horizontal, top, bottom;
};

Layout lay_out(const std::vector<Roi> &rois)
{
    Layout l;
    const auto by_x = [](const Roi &a, const Roi &b) { return a.x < b.x; };
    const size_t n = rois.size();
    if (n <= 4) {
        l.horizontal = rois;
        std::stable_sort(l.horizontal.begin(), l.horizontal.end(), by_x);
        return l;
    }
    std::vector<Roi> by_cy = rois;
    std::stable_sort(by_cy.begin(), by_cy.end(), [](const Roi &a, const Roi &b) { return a.cy < b.cy; });
    const float median_y = by_cy[n / 2].cy;
    float band_height = 0.0f;
    for (const Roi &r : rois)
        if (r.h > band_height)
            band_height = r.h;
    band_height = 0.5f * band_height;
    for (const Roi &r : rois) {
        if (std::fabs(r.cy - median_y) < band_height)
            l.horizontal.push_back(r);
        else if (r.cy < median_y)
            l.top.push_back(r);
        else
            l.bottom.push_back(r);
    }
    if (l.horizontal.size() < 2) {
        l = Layout{};
        for (const Roi &r : rois) {
            if (r.ratio < 1.5f)
                l.horizontal.push_back(r);
            else if (r.cy < median_y)
                l.top.push_back(r);
            else
                l.bottom.push_back(r);
        }
    }
    std::stable_sort(l.horizontal.begin(), l.horizontal.end(), by_x);
    return l;
}

struct Assignment
{
    std::array<Roi, SideCount> roi;
    std::array<bool, SideCount> has{};

    void set(Side s, const Roi &r)
    {
        roi[s] = r;
        has[s] = true;
    }
};

Assignment assign(const Layout &l, float W, float H, float D, int32_t front_face_offset)
{
    const float fb_ratio = H > 0.0f ? W / H : 1.0f;
    const float lr_ratio = H > 0.0f ? D / H : 1.0f;
    std::vector<Roi> wide, narrow;
    for (const Roi &r : l.horizontal) {
        if (std::fabs(r.ratio - fb_ratio) <= std::fabs(r.ratio - lr_ratio))
            wide.push_back(r);
        else
            narrow.push_back(r);
    }
    const Side base[4] = {Front, Right, Back, Left};
    Side wrap[4] = {Front, Right, Back, Left};
    const int32_t r = front_face_offset % 4; // the sign of the dividend: -1 stays -1
    if (r > 0)
        for (int i = 0; i < 4; ++i)
            wrap[i] = base[(i - r + 4) % 4];

    Assignment a;
    bool assigned = false;
    if (!wide.empty() && !narrow.empty()) {
        std::vector<Roi> tagged = wide;
        tagged.insert(tagged.end(), narrow.begin(), narrow.end());
        std::stable_sort(tagged.begin(), tagged.end(), [](const Roi &x, const Roi &y) { return x.x < y.x; });
        for (size_t i = 0; i < tagged.size() && i < 4; ++i)
            a.set(wrap[i], tagged[i]);
        assigned = !tagged.empty();
    } else if (wide.size() >= 2) {
        a.set(wrap[0], wide[0]);
        a.set(wrap[2], wide[1]);
        assigned = true;
    }
    if (!assigned)
        for (size_t i = 0; i < l.horizontal.size() && i < 4; ++i)
            a.set(wrap[i], l.horizontal[i]);
    if (!l.top.empty())
        a.set(Top, l.top[0]);
    if (!l.bottom.empty())
        a.set(Bottom, l.bottom[0]);
    for (size_t i = 4; i < l.horizontal.size(); ++i) {
        if (!a.has[Top])
            a.set(Top, l.horizontal[i]);
        else if (!a.has[Bottom])
            a.set(Bottom, l.horizontal[i]);
    }
    return a;
}

struct Box
{
    float lo[3] = {1e9f, 1e9f, 1e9f};
    float hi[3] = {-1e9f, -1e9f, -1e9f};

    // Strict comparisons: of equal values (0 and -0) the first one stays, so boxes
    // of consecutive runs of points joined in order give the box of all of them.
    void add(const float *p)
    {
        for (int k = 0; k < 3; ++k) {
            if (p[k] < lo[k])
                lo[k] = p[k];
            if (p[k] > hi[k])
                hi[k] = p[k];
        }
    }
};

Box bounding_box(const std::vector<std::array<float, 3>> &points, unsigned threads)
{
    constexpr size_t run = size_t(1) << 16;
    const size_t runs = (points.size() + run - 1) / run;
    std::vector<Box> boxes(runs);
    run_parallel(runs, threads, [&](size_t r) {
        const size_t e = std::min(points.size(), (r + 1) * run);
        for (size_t i = r * run; i < e; ++i)
            boxes[r].add(points[i].data());
    });
    Box all;
    for (const Box &b : boxes)
        for (int k = 0; k < 3; ++k) {
            if (b.lo[k] < all.lo[k])
                all.lo[k] = b.lo[k];
            if (b.hi[k] > all.hi[k])
                all.hi[k] = b.hi[k];
        }
    return all;
}

} // namespace

TextureCoordinates unwrap(ObjModel &m, const nodrix_array &rects, int32_t front_face_offset, unsigned threads)
{
    const Box box = bounding_box(m.points, threads);
    const float *lo = box.lo, *hi = box.hi;
    const float W = hi[0] - lo[0], H = hi[1] - lo[1], D = hi[2] - lo[2];

    std::vector<Roi> rois;
    for (int64_t i = 0; i < rows(rects); ++i)
        rois.push_back(
            make_roi(f32_at(rects, i, 0), f32_at(rects, i, 1), f32_at(rects, i, 2), f32_at(rects, i, 3)));
    const Assignment a = assign(lay_out(rois), W, H, D, front_face_offset);

    // Nearest box plane per face; the first least distance wins. Corners per side
    // and chunk give every chunk the place of its coordinates.
    const size_t chunk_count = m.chunks.size();
    std::vector<std::array<size_t, SideCount>> corners_of(chunk_count);
    run_parallel(chunk_count, threads, [&](size_t ci) {
        ObjChunk &c = m.chunks[ci];
        const size_t faces = c.face_count();
        c.side.resize(faces);
        std::array<size_t, SideCount> count{};
        for (size_t f = 0; f < faces; ++f) {
            const int64_t b = c.face_start[f], e = c.face_start[f + 1];
            float p[3] = {0.0f, 0.0f, 0.0f};
            for (int64_t i = b; i < e; ++i)
                for (int k = 0; k < 3; ++k)
                    p[k] += m.points[static_cast<size_t>(c.corners[static_cast<size_t>(i)])][k];
            const float n = static_cast<float>(e - b);
            for (float &v : p)
                v = v / n;
            const float dist[6] = {p[0] - lo[0], hi[0] - p[0], p[1] - lo[1],
                                   hi[1] - p[1], p[2] - lo[2], hi[2] - p[2]};
            const Side order[6] = {Left, Right, Bottom, Top, Back, Front};
            int best = 0;
            for (int s = 1; s < 6; ++s)
                if (dist[s] < dist[best])
                    best = s;
            c.side[f] = static_cast<uint8_t>(order[best]);
            count[order[best]] += static_cast<size_t>(e - b);
        }
        corners_of[ci] = count;
    });
    std::vector<std::array<size_t, SideCount>> first_vt(chunk_count);
    size_t total = 0;
    for (int s = 0; s < SideCount; ++s)
        for (size_t ci = 0; ci < chunk_count; ++ci) {
            first_vt[ci][s] = total;
            total += corners_of[ci][s];
        }

    struct Frame
    {
        Roi roi;
        float fw, fh;
    };
    std::array<Frame, SideCount> frames;
    for (int s = 0; s < SideCount; ++s) {
        const Side side = static_cast<Side>(s);
        float fw = (side == Left || side == Right) ? D : W;
        float fh = (side == Top || side == Bottom) ? D : H;
        if (fw <= 0.0001f)
            fw = 0.0001f;
        if (fh <= 0.0001f)
            fh = 0.0001f;
        frames[s] = {a.has[side] ? a.roi[side] : Roi{}, fw, fh};
    }

    // Not zeroed first: every coordinate is written once, by the thread of its chunk.
    TextureCoordinates vts(new std::array<float, 2>[total]);
    run_parallel(chunk_count, threads, [&](size_t ci) {
        ObjChunk &c = m.chunks[ci];
        c.corner_vt.assign(c.corners.size(), 0);
        std::array<size_t, SideCount> next = first_vt[ci];
        for (size_t f = 0; f < c.face_count(); ++f) {
            const Side side = static_cast<Side>(c.side[f]);
            const Frame &fr = frames[side];
            for (int64_t i = c.face_start[f]; i < c.face_start[f + 1]; ++i) {
                const auto &p = m.points[static_cast<size_t>(c.corners[static_cast<size_t>(i)])];
                float lx = 0.0f, ly = 0.0f;
                switch (side) {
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
                case Bottom:
                    lx = p[0] - lo[0];
                    ly = p[2] - lo[2];
                    break;
                default:
                    break;
                }
                const float un = std::clamp(lx / fr.fw, 0.0f, 1.0f);
                const float vn = std::clamp(ly / fr.fh, 0.0f, 1.0f);
                const float u = fr.roi.x + un * fr.roi.w;
                const float v = 1.0f - (fr.roi.y + (1.0f - vn) * fr.roi.h);
                const size_t k = next[side]++;
                vts[k] = {u, v};
                c.corner_vt[static_cast<size_t>(i)] = static_cast<int64_t>(k + 1);
            }
        }
    });
    return vts;
}

} // namespace nodrix
