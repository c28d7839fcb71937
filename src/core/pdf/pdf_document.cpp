#include "core/pdf/pdf_document.h"

#include "core/pdf/pdf_call.h"
#include "core/pdf/pdf_layers.h"
#include "core/raster/image_ops.h"
#include "core/util/memory.h"
#include "core/util/parallel_for.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zentile {

namespace {
// Larger renders are refused before MuPDF allocates them (4 GiB of samples).
constexpr double max_render_bytes = 4.0 * 1024 * 1024 * 1024;
} // namespace

void throw_caught_error(fz_context *ctx)
{
    const int code = fz_caught(ctx);
    const char *message = fz_caught_message(ctx);
    throw PdfError(code, std::string(message ? message : "unknown MuPDF error"));
}

std::string unreadable_document_message(const QString &path, const std::string &reason)
{
    const QFileInfo info(path);
    QFile file(path);
    std::string why;
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        why = "the file cannot be read";
    else if (info.size() == 0)
        why = "the file is empty";
    else if (!file.read(1024).contains("%PDF-"))
        why = "the file is not a PDF";
    else
        why = "the file is damaged or truncated beyond repair";
    return "Cannot open \"" + info.fileName().toStdString() +
           "\": it is not a readable PDF or PDF-compatible .ai file (" + why + "). MuPDF: " + reason;
}

// ---------------------------------------------------------------- PdfDocument

std::unique_ptr<PdfDocument> PdfDocument::open_file(const QString &path)
{
    fz_context *ctx = pdf_context();
    std::unique_ptr<PdfDocument> doc(new PdfDocument);
    doc->_path = path;
    const QByteArray name = path.toUtf8();
    const char *cname = name.constData();
    fz_document *opened = nullptr;
    int needs_password = 0;
    try {
        pdf_call(ctx, [&] {
            opened = fz_open_document(ctx, cname);
            needs_password = fz_needs_password(ctx, opened);
        });
    } catch (const PdfError &e) {
        fz_drop_document(ctx, opened);
        throw PdfError(e.code(), unreadable_document_message(path, e.what()));
    }
    doc->_doc = opened;
    if (needs_password)
        throw PdfError("the document is encrypted and needs a password: " + path.toStdString());
    try {
        check_layer_lists(*doc);
    } catch (const PdfError &e) {
        throw PdfError(e.code(),
                       "Cannot open \"" + QFileInfo(path).fileName().toStdString() + "\": " + e.what());
    }
    return doc;
}

std::unique_ptr<PdfDocument> PdfDocument::open_pdf_bytes(const QByteArray &bytes)
{
    fz_context *ctx = pdf_context();
    std::unique_ptr<PdfDocument> doc(new PdfDocument);
    doc->_source_bytes = bytes;
    const auto *data = reinterpret_cast<const unsigned char *>(doc->_source_bytes.constData());
    const std::size_t size = static_cast<std::size_t>(doc->_source_bytes.size());
    fz_buffer *buffer = nullptr;
    fz_stream *stream = nullptr;
    fz_document *opened = nullptr;
    fz_var(buffer);
    fz_var(stream);
    fz_var(opened);
    fz_try(ctx)
    {
        buffer = fz_new_buffer_from_shared_data(ctx, data, size);
        stream = fz_open_buffer(ctx, buffer);
        opened = fz_open_document_with_stream(ctx, "application/pdf", stream);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stream);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx)
    {
        throw_caught_error(ctx);
    }
    doc->_doc = opened;
    check_layer_lists(*doc);
    return doc;
}

PdfDocument::~PdfDocument()
{
    if (_doc) {
        Lock guard(_mutex);
        fz_drop_document(pdf_context(), _doc);
    }
}

PdfDocument::Lock PdfDocument::lock() const
{
    return Lock(_mutex);
}

pdf_document *PdfDocument::pdf_doc() const
{
    return pdf_specifics(pdf_context(), _doc);
}

qint64 PdfDocument::source_size() const
{
    return _path.isEmpty() ? _source_bytes.size() : QFileInfo(_path).size();
}

int PdfDocument::page_count() const
{
    Lock guard(_mutex);
    fz_context *ctx = pdf_context();
    int count = 0;
    pdf_call(ctx, [&] { count = fz_count_pages(ctx, _doc); });
    return count;
}

bool PdfDocument::has_page(int page_number) const
{
    Lock guard(_mutex);
    if (page_number < 0 || page_number >= page_count())
        return false;
    fz_context *ctx = pdf_context();
    pdf_document *pdf = pdf_specifics(ctx, _doc);
    if (!pdf)
        return true;
    int is_dict = 0;
    fz_var(is_dict);
    fz_try(ctx)
    {
        is_dict = pdf_is_dict(ctx, pdf_lookup_page_obj(ctx, pdf, page_number));
    }
    fz_catch(ctx)
    {
        is_dict = 0;
    }
    return is_dict != 0;
}

PageBox PdfDocument::page_rect(int page_number) const
{
    PdfPage page(*this, page_number);
    return page.bound();
}

int PdfDocument::page_rotation(int page_number) const
{
    Lock guard(_mutex);
    fz_context *ctx = pdf_context();
    pdf_document *pdf = pdf_specifics(ctx, _doc);
    if (!pdf)
        return 0;
    int rotate = 0;
    pdf_call(ctx, [&] {
        pdf_obj *page = pdf_lookup_page_obj(ctx, pdf, page_number);
        rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
    });
    rotate %= 360;
    if (rotate < 0)
        rotate += 360;
    return rotate % 90 == 0 ? rotate : 0;
}

QByteArray pdf_document_bytes(fz_context *ctx, pdf_document *pdf)
{
    return pdf_output_bytes(ctx, 64 * 1024, [pdf](fz_context *c, fz_output *out) {
        pdf_write_options options = pdf_default_write_options;
        pdf_write_document(c, pdf, out, &options);
    });
}

bool PdfDocument::is_pdf() const
{
    Lock guard(_mutex);
    return pdf_specifics(pdf_context(), _doc) != nullptr;
}

QByteArray PdfDocument::pdf_bytes() const
{
    Lock guard(_mutex);
    if (_pdf_bytes)
        return *_pdf_bytes;
    fz_context *ctx = pdf_context();
    pdf_document *pdf = pdf_specifics(ctx, _doc);
    if (!pdf)
        throw PdfError("not a PDF document: " + _path.toStdString());
    const QByteArray bytes = pdf_document_bytes(ctx, pdf);
    _pdf_bytes = bytes;
    return bytes;
}

// ---------------------------------------------------------------- PdfPage

PdfPage::PdfPage(const PdfDocument &doc, int page_number) : _document(doc)
{
    PdfDocument::Lock guard = doc.lock();
    fz_context *ctx = pdf_context();
    fz_document *fzdoc = doc.fz_doc();
    int count = 0;
    pdf_call(ctx, [&] { count = fz_count_pages(ctx, fzdoc); });
    if (page_number < 0 || page_number >= count)
        throw PdfError("the document has no page " + std::to_string(page_number) + " (" +
                       std::to_string(count) + " pages)");
    fz_page *loaded = nullptr;
    pdf_call(ctx, [&] { loaded = fz_load_page(ctx, fzdoc, page_number); });
    _page = loaded;
}

PdfPage::~PdfPage()
{
    PdfDocument::Lock guard = _document.lock();
    fz_drop_page(pdf_context(), _page);
}

PageBox PdfPage::bound() const
{
    PdfDocument::Lock guard = _document.lock();
    fz_context *ctx = pdf_context();
    fz_rect r{};
    pdf_call(ctx, [&] { r = fz_bound_page(ctx, _page); });
    return {r.x0, r.y0, r.x1, r.y1};
}

// ---------------------------------------------------------------- PdfPixmap

PdfPixmap::~PdfPixmap()
{
    if (_pixmap)
        fz_drop_pixmap(pdf_context(), _pixmap);
}

PdfPixmap &PdfPixmap::operator=(PdfPixmap &&other) noexcept
{
    if (this != &other) {
        if (_pixmap)
            fz_drop_pixmap(pdf_context(), _pixmap);
        _pixmap = other._pixmap;
        other._pixmap = nullptr;
        _image = std::move(other._image);
    }
    return *this;
}

PdfPixmap PdfPixmap::over_new_image(Samples samples, int x, int y, int width, int height)
{
    fz_context *ctx = pdf_context();
    const QImage::Format format = samples == Samples::Alpha  ? QImage::Format_Grayscale8
                                  : samples == Samples::Rgba ? QImage::Format_RGBA8888
                                                             : QImage::Format_RGB888;
    QImage image = pooled_image(QSize(width, height), format);
    if (image.isNull())
        throw PdfError(FZ_ERROR_MEMORY,
                       "cannot allocate a " + std::to_string(width) + "x" + std::to_string(height) + " image");
    if (image.bytesPerLine() > INT_MAX)
        throw PdfError("pixmap rows too long: " + std::to_string(width) + " pixels");
    fz_colorspace *colorspace = samples == Samples::Alpha ? nullptr : fz_device_rgb(ctx);
    const int alpha = samples == Samples::Rgb ? 0 : 1;
    const int stride = int(image.bytesPerLine());
    unsigned char *bits = image.bits();
    fz_pixmap *pix = nullptr;
    pdf_call(ctx, [&] {
        pix = fz_new_pixmap_with_data(ctx, colorspace, width, height, nullptr, alpha, stride, bits);
    });
    pix->x = x;
    pix->y = y;
    PdfPixmap out(pix);
    out._image = std::move(image);
    return out;
}

int PdfPixmap::width() const
{
    return _pixmap ? fz_pixmap_width(pdf_context(), _pixmap) : 0;
}

int PdfPixmap::height() const
{
    return _pixmap ? fz_pixmap_height(pdf_context(), _pixmap) : 0;
}

namespace {

// MuPDF's PNG writer un-premultiplies each colour sample as (c * inva + 128) >> 8
// with inva = 256 * 255 / a; the same here so files and QImages agree.
inline unsigned char unmultiply(unsigned char c, int inva)
{
    const int v = (c * inva + 128) >> 8;
    return static_cast<unsigned char>(v > 255 ? 255 : v);
}

// A premultiplied RGBA row of w pixels as straight alpha into dst (which may be src).
// Opaque pixels and fully clear ones of nothing but zeros stay as they are: the row
// is copied and only the others are un-premultiplied.
void unpremultiply_rgba_row(const unsigned char *src, unsigned char *dst, int w)
{
    if (src != dst)
        std::memcpy(dst, src, std::size_t(w) * 4);
    auto pixel = [&](int x) {
        const unsigned char *s4 = src + std::size_t(x) * 4;
        unsigned char *d4 = dst + std::size_t(x) * 4;
        const int a = s4[3];
        if (a == 255)
            return;
        if (a == 0) {
            d4[0] = d4[1] = d4[2] = 0;
            return;
        }
        const int inva = 256 * 255 / a;
        d4[0] = unmultiply(s4[0], inva);
        d4[1] = unmultiply(s4[1], inva);
        d4[2] = unmultiply(s4[2], inva);
    };
    int x = 0;
#if defined(__x86_64__) && defined(__SSE2__)
    // Four pixels at a time: those all clear zeros or all opaque stay as they are.
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi8(char(0xff));
    for (; x + 4 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + std::size_t(x) * 4));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) == 0xffff ||
            (_mm_movemask_epi8(_mm_cmpeq_epi8(v, full)) & 0x8888) == 0x8888)
            continue;
        for (int k = x; k < x + 4; ++k)
            pixel(k);
    }
#endif
    for (; x < w; ++x) {
        if (x + 1 < w) {
            std::uint64_t two = 0;
            std::memcpy(&two, src + std::size_t(x) * 4, 8);
            if (two == 0) {
                ++x;
                continue;
            }
        }
        pixel(x);
    }
}

} // namespace

QImage PdfPixmap::to_qimage() const
{
    if (!_pixmap)
        return {};
    fz_context *ctx = pdf_context();
    const int w = fz_pixmap_width(ctx, _pixmap);
    const int h = fz_pixmap_height(ctx, _pixmap);
    const int n = fz_pixmap_components(ctx, _pixmap);
    const int alpha = fz_pixmap_alpha(ctx, _pixmap);
    const int colorants = n - alpha;
    const std::ptrdiff_t stride = fz_pixmap_stride(ctx, _pixmap);
    const unsigned char *samples = fz_pixmap_samples(ctx, _pixmap);
    if (colorants != 1 && colorants != 3)
        throw PdfError("unsupported pixmap layout (" + std::to_string(n) + " components)");

    QImage::Format format = QImage::Format_RGBA8888;
    if (!alpha)
        format = colorants == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    QImage image = pooled_image(QSize(w, h), format);
    if (image.isNull())
        throw PdfError(FZ_ERROR_MEMORY,
                       "cannot allocate a " + std::to_string(w) + "x" + std::to_string(h) + " image");
    const std::size_t row_bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(n);
    // Rows in bands on all cores; un-premultiplying costs a division per pixel.
    for_each_row_band(h, alpha ? qint64(w) * 8 : qint64(row_bytes), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const unsigned char *src = samples + y * stride;
            unsigned char *dst = image.scanLine(y);
            if (!alpha) {
                std::memcpy(dst, src, row_bytes);
                continue;
            }
            if (colorants == 3) {
                unpremultiply_rgba_row(src, dst, w);
                continue;
            }
            for (int x = 0; x < w; ++x, src += n, dst += 4) {
                const int a = src[n - 1];
                if (a == 0) {
                    dst[0] = dst[1] = dst[2] = dst[3] = 0;
                    continue;
                }
                if (a == 255) {
                    if (colorants == 1) {
                        dst[0] = dst[1] = dst[2] = src[0];
                    } else {
                        dst[0] = src[0];
                        dst[1] = src[1];
                        dst[2] = src[2];
                    }
                    dst[3] = 255;
                    continue;
                }
                const int inva = 256 * 255 / a;
                if (colorants == 1) {
                    const unsigned char g = unmultiply(src[0], inva);
                    dst[0] = dst[1] = dst[2] = g;
                } else {
                    dst[0] = unmultiply(src[0], inva);
                    dst[1] = unmultiply(src[1], inva);
                    dst[2] = unmultiply(src[2], inva);
                }
                dst[3] = static_cast<unsigned char>(a);
            }
        }
    });
    return image;
}

QImage PdfPixmap::into_qimage()
{
    if (_image.isNull())
        return to_qimage();
    fz_context *ctx = pdf_context();
    const int w = fz_pixmap_width(ctx, _pixmap);
    const int h = fz_pixmap_height(ctx, _pixmap);
    if (fz_pixmap_alpha(ctx, _pixmap) && fz_pixmap_components(ctx, _pixmap) == 4) {
        // RGBA rows in place, as to_qimage converts them
        uchar *const bits = _image.bits();
        const qsizetype stride = _image.bytesPerLine();
        for_each_row_band(h, qint64(w) * 8, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                unpremultiply_rgba_row(bits + y * stride, bits + y * stride, w);
        });
    }
    fz_drop_pixmap(ctx, _pixmap);
    _pixmap = nullptr;
    return std::exchange(_image, QImage());
}

void PdfPixmap::save_png(const QString &path) const
{
    fz_context *ctx = pdf_context();
    const QByteArray name = path.toUtf8();
    const char *cname = name.constData();
    fz_pixmap *pix = _pixmap;
    pdf_call(ctx, [&] { fz_save_pixmap_as_png(ctx, pix, cname); });
}

// ---------------------------------------------------------------- rendering

void check_render_area(int width, int height, int components, double dpi)
{
    if (double(width) * double(height) * components > max_render_bytes)
        throw PdfError("page render too large: " + std::to_string(width) + "x" + std::to_string(height) +
                       " pixels at " + std::to_string(dpi) + " dpi");
}

PdfPixmap render_page_pixmap(const PdfDocument &doc, double dpi, bool alpha, PdfColorSpace colorspace,
                             int page_number)
{
    PdfDocument::Lock guard = doc.lock();
    PdfPage page(doc, page_number);
    fz_context *ctx = pdf_context();
    fz_page *fzpage = page.fz();
    fz_colorspace *cs = colorspace == PdfColorSpace::gray ? fz_device_gray(ctx) : fz_device_rgb(ctx);
    const int with_alpha = alpha ? 1 : 0;
    const fz_matrix ctm = render_scale(dpi);
    fz_irect area{};
    pdf_call(ctx, [&] { area = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, fzpage), ctm)); });
    check_render_area(area.x1 - area.x0, area.y1 - area.y0, fz_colorspace_n(ctx, cs) + with_alpha, dpi);
    fz_pixmap *pix = nullptr;
    pdf_call(ctx, [&] { pix = fz_new_pixmap_from_page(ctx, fzpage, ctm, cs, with_alpha); });
    return PdfPixmap(pix);
}

QImage render_page(const PdfDocument &doc, double dpi, bool alpha, PdfColorSpace colorspace, int page_number)
{
    return render_page_pixmap(doc, dpi, alpha, colorspace, page_number).to_qimage();
}

} // namespace zentile
