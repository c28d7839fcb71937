#include "core/raster/png_encoder.h"

#include "core/raster/image_ops.h"
#include "core/raster/run_deflate.h"
#include "core/util/parallel_for.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zentile {

namespace {

// zlib's fastest level: masks and renders are large flat areas, where it loses
// little against the default level and takes a fraction of the time.
constexpr int kLevel = 1;
// Rows per band aim at about this many raw bytes.
constexpr qint64 kBandBytes = qint64(1) << 20;
constexpr size_t kFirstBandBuffer = size_t(64) << 10;

enum class PngColour : uchar { Grey = 0, Rgb = 2, Rgba = 6 };

int channels_of(PngColour c)
{
    return c == PngColour::Grey ? 1 : (c == PngColour::Rgb ? 3 : 4);
}

// The image in a layout whose rows are copied or repacked directly; null for the
// formats left to Qt.
QImage encodable(const QImage &img, PngColour &colour)
{
    switch (img.format()) {
    case QImage::Format_Grayscale8:
        colour = PngColour::Grey;
        return img;
    case QImage::Format_RGB888:
    case QImage::Format_RGB32:
    case QImage::Format_RGBX8888:
        colour = PngColour::Rgb;
        return img;
    case QImage::Format_RGBA8888:
    case QImage::Format_ARGB32:
        colour = PngColour::Rgba;
        return img;
    case QImage::Format_ARGB32_Premultiplied:
        colour = PngColour::Rgba;
        return img.convertToFormat(QImage::Format_ARGB32);
    case QImage::Format_RGBA8888_Premultiplied:
        colour = PngColour::Rgba;
        return img.convertToFormat(QImage::Format_RGBA8888);
    default:
        return {};
    }
}

// Row y of img as PNG samples (without the filter byte); channels is the output's.
void pack_row(const QImage &img, int channels, int y, uchar *out)
{
    const int w = img.width();
    const uchar *s = img.constScanLine(y);
    if (channels == 4 && img.format() == QImage::Format_RGB888) {
        // A word per pixel, its fourth byte (the next pixel's) made the alpha; the last
        // pixel byte by byte.
        constexpr quint32 alpha = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 0xFF000000u : 0xFFu;
        int x = 0;
        for (; x + 1 < w; ++x, s += 3, out += 4) {
            quint32 v = 0;
            std::memcpy(&v, s, 4);
            v |= alpha;
            std::memcpy(out, &v, 4);
        }
        for (; x < w; ++x, s += 3, out += 4) {
            out[0] = s[0];
            out[1] = s[1];
            out[2] = s[2];
            out[3] = 255;
        }
        return;
    }
    switch (img.format()) {
    case QImage::Format_Grayscale8:
        std::memcpy(out, s, size_t(w));
        break;
    case QImage::Format_RGB888:
        std::memcpy(out, s, size_t(w) * 3);
        break;
    case QImage::Format_RGBA8888:
        std::memcpy(out, s, size_t(w) * 4);
        break;
    case QImage::Format_RGBX8888:
        for (int x = 0; x < w; ++x, s += 4, out += 3) {
            out[0] = s[0];
            out[1] = s[1];
            out[2] = s[2];
        }
        break;
    case QImage::Format_RGB32: {
        const auto *p = reinterpret_cast<const QRgb *>(s);
        for (int x = 0; x < w; ++x, out += 3) {
            out[0] = uchar(qRed(p[x]));
            out[1] = uchar(qGreen(p[x]));
            out[2] = uchar(qBlue(p[x]));
        }
        break;
    }
    case QImage::Format_ARGB32: {
        const auto *p = reinterpret_cast<const QRgb *>(s);
        for (int x = 0; x < w; ++x, out += 4) {
            out[0] = uchar(qRed(p[x]));
            out[1] = uchar(qGreen(p[x]));
            out[2] = uchar(qBlue(p[x]));
            out[3] = uchar(qAlpha(p[x]));
        }
        break;
    }
    default:
        break;
    }
}

void put_u32(QByteArray &out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void put_chunk(QByteArray &out, const char type[4], const char *data, qint64 size)
{
    put_u32(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    if (size > 0)
        out.append(data, qsizetype(size));
    const auto *crc_from = reinterpret_cast<const Bytef *>(out.constData() + start);
    put_u32(out, quint32(crc32_z(crc32_z(0, nullptr, 0), crc_from, size_t(out.size() - start))));
}

// One band's deflated bytes; the buffer is left uninitialised so that only the
// pages written are resident.
struct Band
{
    std::unique_ptr<uchar[]> deflated;
    size_t capacity = 0;
    size_t size = 0;
    uLong adler = 0;
    uLong raw_size = 0;

    void grow(size_t to)
    {
        std::unique_ptr<uchar[]> bigger(new uchar[to]);
        if (size > 0)
            std::memcpy(bigger.get(), deflated.get(), size);
        deflated = std::move(bigger);
        capacity = to;
    }
};

// The rows of a frame-sized image that holds `box` (in a layout encodable() gives)
// at box_rect and 0 in every channel elsewhere.
struct Rows
{
    const QImage &box;
    QRect box_rect; // inside the frame
    int width = 0;
    int channels = 0;
    const QImage *alpha = nullptr; // grey, of the box's size: the fourth channel

    [[nodiscard]] bool in_box(int y) const { return y >= box_rect.top() && y <= box_rect.bottom(); }
    [[nodiscard]] size_t row_bytes() const { return size_t(width) * size_t(channels); }

    void pack(int y, uchar *out) const
    {
        if (box_rect.width() == width) {
            pack_row(box, channels, y - box_rect.top(), out);
            if (alpha) {
                const uchar *a = alpha->constScanLine(y - box_rect.top());
                for (int x = 0; x < width; ++x)
                    out[std::size_t(x) * 4 + 3] = a[x];
            }
            return;
        }
        const size_t left = size_t(box_rect.left()) * size_t(channels);
        const size_t inner = size_t(box_rect.width()) * size_t(channels);
        std::memset(out, 0, left);
        pack_row(box, channels, y - box_rect.top(), out + left);
        std::memset(out + left + inner, 0, row_bytes() - left - inner);
    }
};

// out[i] = cur[i] - prev[i] for i < n, sixteen bytes at a time; false when every
// difference is 0.
bool up_filter(const uchar *__restrict cur, const uchar *__restrict prev, uchar *__restrict out, size_t n)
{
    using Bytes = uchar __attribute__((vector_size(16)));
    Bytes any{};
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes a, b;
        std::memcpy(&a, cur + i, 16);
        std::memcpy(&b, prev + i, 16);
        const Bytes d = a - b;
        any |= d;
        std::memcpy(out + i, &d, 16);
    }
    uchar rest = 0;
    for (; i < n; ++i) {
        out[i] = uchar(cur[i] - prev[i]);
        rest |= out[i];
    }
    for (int k = 0; k < 16; ++k)
        rest |= any[k];
    return rest != 0;
}

// Rows [y0, y1) deflated as a part of one stream: a sync flush ends every band but
// the last, which finishes the stream. Rows of the box are "Up"-filtered, the zero
// rows around it unfiltered (all zero whatever the row above holds).
void deflate_band(const Rows &rows, int y0, int y1, bool last, Band &band)
{
    const size_t row_bytes = rows.row_bytes();
    std::vector<uchar> prev(row_bytes, 0), cur(row_bytes), line(row_bytes + 1, 0);
    if (y0 > 0 && rows.in_box(y0 - 1))
        rows.pack(y0 - 1, prev.data());

    z_stream zs{};
    if (deflateInit2(&zs, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    band.adler = adler32_z(0, nullptr, 0);
    // Masks and renders deflate to a small part of their rows: the buffer starts
    // small and doubles, so that a recycled heap block is not held whole.
    band.grow(std::min<size_t>(size_t(deflateBound(&zs, uLong((row_bytes + 1) * size_t(y1 - y0)))) + 64,
                               kFirstBandBuffer));
    zs.next_out = band.deflated.get();
    zs.avail_out = uInt(band.capacity);
    bool prev_zero = !(y0 > 0 && rows.in_box(y0 - 1));
    for (int y = y0; y < y1; ++y) {
        bool same_as_above = false;
        if (rows.in_box(y)) {
            rows.pack(y, cur.data());
            line[0] = 2; // Up
            if (prev_zero)
                std::memcpy(line.data() + 1, cur.data(), row_bytes);
            else
                same_as_above = !up_filter(cur.data(), prev.data(), line.data() + 1, row_bytes);
            cur.swap(prev);
            prev_zero = false;
        } else if (!prev_zero || line[0] != 0) {
            std::memset(line.data(), 0, line.size()); // None, all zero
            prev_zero = true;
        }
        if (same_as_above) // the filter byte and zeros
            band.adler = adler_of_zeros(adler32_z(band.adler, line.data(), 1), row_bytes);
        else
            band.adler = adler32_z(band.adler, line.data(), line.size());
        zs.next_in = line.data();
        zs.avail_in = uInt(line.size());
        const int flush = y + 1 < y1 ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        int rc = Z_OK;
        do {
            if (zs.avail_out == 0) {
                band.size = band.capacity;
                band.grow(band.capacity * 2);
                zs.next_out = band.deflated.get() + band.size;
                zs.avail_out = uInt(band.capacity - band.size);
            }
            rc = deflate(&zs, flush);
        } while (zs.avail_out == 0 && rc != Z_STREAM_END);
        if (rc == Z_STREAM_ERROR || (flush == Z_FINISH && rc != Z_STREAM_END)) {
            deflateEnd(&zs);
            throw std::runtime_error("deflate failed");
        }
    }
    band.size = band.capacity - zs.avail_out;
    band.raw_size = uLong((row_bytes + 1) * size_t(y1 - y0));
    deflateEnd(&zs);
}

// deflate_band for rows whose box leaves zero margins (rows.box_rect narrower than
// the frame), through RunDeflate: the same rows, the same filters.
void run_deflate_band(const Rows &rows, int y0, int y1, bool last, Band &band)
{
    const size_t row_bytes = rows.row_bytes();
    const size_t left = size_t(rows.box_rect.left()) * size_t(rows.channels);
    const size_t inner = size_t(rows.box_rect.width()) * size_t(rows.channels);
    const size_t right = row_bytes - left - inner;
    std::vector<uchar> full(row_bytes), prev(inner, 0), cur(inner), diff(inner);
    bool prev_zero = true;
    if (y0 > 0 && rows.in_box(y0 - 1)) {
        rows.pack(y0 - 1, full.data());
        std::memcpy(prev.data(), full.data() + left, inner);
        prev_zero = false;
    }
    std::vector<uchar> out;
    out.reserve(4096);
    RunDeflate z(out);
    z.begin(last);
    uLong adler = adler32_z(0, nullptr, 0);
    static const uchar up = 2;
    for (int y = y0; y < y1; ++y) {
        if (!rows.in_box(y)) {
            z.zeros(row_bytes + 1); // None, all zero
            adler = adler_of_zeros(adler, row_bytes + 1);
            prev_zero = true;
            continue;
        }
        rows.pack(y, full.data());
        std::memcpy(cur.data(), full.data() + left, inner);
        if (prev_zero)
            diff = cur;
        else
            for (size_t i = 0; i < inner; ++i)
                diff[i] = uchar(cur[i] - prev[i]);
        z.bytes(&up, 1);
        z.zeros(left);
        z.bytes(diff.data(), inner);
        z.zeros(right);
        adler = adler32_z(adler, &up, 1);
        adler = adler_of_zeros(adler, left);
        adler = adler32_z(adler, diff.data(), inner);
        adler = adler_of_zeros(adler, right);
        cur.swap(prev);
        prev_zero = false;
    }
    z.end(last);
    band.grow(out.size());
    std::memcpy(band.deflated.get(), out.data(), out.size());
    band.size = out.size();
    band.adler = adler;
    band.raw_size = uLong((row_bytes + 1) * size_t(y1 - y0));
}

// The PNG of a frame of `size` holding rows.box at rows.box_rect, 0 elsewhere.
// Bands the box does not reach hold the same bytes wherever they are, so each such
// kind (a full band, the last band) is deflated once.
QByteArray encode_rows(const Rows &rows, QSize size, PngColour colour, QSize dots_per_meter)
{
    const qint64 row_bytes = qint64(rows.row_bytes()) + 1;
    const int height = size.height();
    const int rows_per_band = int(std::max<qint64>(1, kBandBytes / row_bytes));
    const int bands = (height + rows_per_band - 1) / rows_per_band;
    const auto reaches_box = [&](int b) {
        const int y0 = b * rows_per_band;
        const int y1 = std::min(height, y0 + rows_per_band);
        return !rows.box_rect.isEmpty() && y0 <= rows.box_rect.bottom() && y1 > rows.box_rect.top();
    };
    const auto band_rows = [&](int b) { return std::min(height, (b + 1) * rows_per_band) - b * rows_per_band; };
    std::vector<Band> parts(static_cast<size_t>(bands));
    // The zero band each one without the box stands for (its own index when it is the
    // first of its kind), else -1.
    std::vector<int> zero_as(static_cast<size_t>(bands), -1);
    int first_full = -1;
    for (int b = 0; b < bands; ++b) {
        if (reaches_box(b))
            continue;
        if (b + 1 == bands || band_rows(b) != rows_per_band) {
            zero_as[size_t(b)] = b;
        } else {
            if (first_full < 0)
                first_full = b;
            zero_as[size_t(b)] = first_full;
        }
    }
    for_each_row_band(bands, kBandBytes, [&](int b0, int b1) {
        for (int b = b0; b < b1; ++b) {
            const int z = zero_as[size_t(b)];
            if (z >= 0 && z != b)
                continue;
            const int y0 = b * rows_per_band;
            if (z < 0 && rows.box_rect.width() < rows.width)
                run_deflate_band(rows, y0, y0 + band_rows(b), b + 1 == bands, parts[size_t(b)]);
            else
                deflate_band(rows, y0, y0 + band_rows(b), b + 1 == bands, parts[size_t(b)]);
        }
    });
    const auto part = [&](size_t b) -> const Band & {
        const int z = zero_as[b];
        return z >= 0 ? parts[size_t(z)] : parts[b];
    };

    uLong adler = adler32_z(0, nullptr, 0);
    qint64 total = 0;
    for (size_t b = 0; b < parts.size(); ++b) {
        adler = adler32_combine(adler, part(b).adler, z_off_t(part(b).raw_size));
        total += qint64(part(b).size);
    }

    QByteArray out;
    out.reserve(qsizetype(total + 128 + 12 * qint64(parts.size())));
    out.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    put_u32(ihdr, quint32(size.width()));
    put_u32(ihdr, quint32(height));
    const char tail[5] = {8, char(colour), 0, 0, 0};
    ihdr.append(tail, 5);
    put_chunk(out, "IHDR", ihdr.constData(), ihdr.size());
    if (dots_per_meter.width() > 0 && dots_per_meter.height() > 0) {
        QByteArray phys;
        put_u32(phys, quint32(dots_per_meter.width()));
        put_u32(phys, quint32(dots_per_meter.height()));
        phys.append(char(1));
        put_chunk(out, "pHYs", phys.constData(), phys.size());
    }
    // The zlib stream over one IDAT per band: the header (fastest level) before the
    // first band, the Adler-32 of all rows after the last.
    for (size_t b = 0; b < parts.size(); ++b) {
        QByteArray idat;
        const Band &d = part(b);
        idat.reserve(qsizetype(d.size + 6));
        if (b == 0)
            idat.append("\x78\x01", 2);
        idat.append(reinterpret_cast<const char *>(d.deflated.get()), qsizetype(d.size));
        if (b + 1 == parts.size())
            put_u32(idat, quint32(adler));
        put_chunk(out, "IDAT", idat.constData(), idat.size());
    }
    put_chunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace

QByteArray encode_png(const QImage &in, PngAlpha alpha)
{
    PngColour colour = PngColour::Rgb;
    const QImage img = in.isNull() ? QImage() : encodable(in, colour);
    if (img.isNull())
        return {};
    if (alpha == PngAlpha::Opaque && img.format() == QImage::Format_RGB888)
        colour = PngColour::Rgba;
    const Rows rows{img, img.rect(), img.width(), channels_of(colour)};
    return encode_rows(rows, img.size(), colour, QSize(img.dotsPerMeterX(), img.dotsPerMeterY()));
}

QByteArray encode_png_with_alpha(const QImage &in, const QImage &alpha_in)
{
    const QImage img = to_data_format(in);
    const QImage alpha = to_grey(alpha_in);
    if (img.isNull() || alpha.size() != img.size() || img.format() == QImage::Format_Grayscale8)
        return encode_png(with_alpha(in, alpha_in));
    Rows rows{img, img.rect(), img.width(), 4};
    rows.alpha = &alpha;
    return encode_rows(rows, img.size(), PngColour::Rgba, QSize(img.dotsPerMeterX(), img.dotsPerMeterY()));
}

QByteArray encode_png_placed(const QImage &box_in, QPoint at, QSize frame)
{
    if (frame.isEmpty())
        return {};
    QImage box = to_data_format(box_in);
    PngColour colour = PngColour::Grey;
    if (!box.isNull() && encodable(box, colour).isNull())
        return {};
    const QRect visible = QRect(QPoint(0, 0), frame).intersected(QRect(at, box.size()));
    if (!box.isNull() && visible.size() != box.size())
        box = visible.isEmpty() ? QImage() : box.copy(visible.translated(-at));
    const Rows rows{box, box.isNull() ? QRect() : visible, frame.width(), channels_of(colour)};
    // The resolution of the frame-sized image: the box's when it is that image, else a
    // new image's.
    const QImage dots(1, 1, QImage::Format_Grayscale8);
    const QImage &dpm = !box.isNull() && visible == QRect(QPoint(0, 0), frame) ? box : dots;
    return encode_rows(rows, frame, colour, QSize(dpm.dotsPerMeterX(), dpm.dotsPerMeterY()));
}

} // namespace zentile
