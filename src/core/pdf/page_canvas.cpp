#include "core/pdf/page_canvas.h"

#include "core/pdf/page_recording.h"
#include "core/pdf/pdf_call.h"
#include "core/util/huge_pages.h"
#include "core/util/parallel_for.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace zentile {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct Canvas
{
    void *data;
    std::size_t bytes;
};

void unmap_canvas(void *info)
{
    auto *canvas = static_cast<Canvas *>(info);
    munmap(canvas->data, canvas->bytes);
    delete canvas;
}

// An RGB888 image of width x height on a mapping of its own, every byte 0xFF (white).
// Null when the memory cannot be had.
QImage white_canvas(int width, int height)
{
    const qsizetype stride = (qsizetype(width) * 3 + 3) / 4 * 4;
    const std::size_t needed = std::size_t(stride) * std::size_t(height);
    // Huge pages for a large canvas; a small one takes small pages only.
    const std::size_t unit = needed >= kHugePage ? kHugePage
                                                 : std::size_t(std::max(4096L, sysconf(_SC_PAGESIZE)));
    auto canvas = std::make_unique<Canvas>(Canvas{nullptr, (needed + unit - 1) / unit * unit});
    void *data = mmap(nullptr, canvas->bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return {};
    canvas->data = data;
    if (unit == kHugePage)
        prefer_huge_pages(data, canvas->bytes);
    QImage img(static_cast<uchar *>(data), width, height, stride, QImage::Format_RGB888, unmap_canvas,
               canvas.get());
    if (img.isNull()) {
        unmap_canvas(canvas.release());
        return {};
    }
    canvas.release(); // the image's now
    // Faulted in and filled a huge page at a time, on several cores.
    auto *bytes_at = static_cast<unsigned char *>(data);
    const std::size_t chunks = (needed + kHugePage - 1) / kHugePage;
    parallel_for(chunks, default_threads(), [&](std::size_t c) {
        const std::size_t from = c * kHugePage;
        std::memset(bytes_at + from, 0xFF, std::min(kHugePage, needed - from));
    });
    return img;
}

} // namespace

QImage render_recording_rgb(const PageRecording &recording, const PageBox &bounds, double dpi)
{
    const fz_matrix ctm = render_scale(dpi);
    fz_context *ctx = pdf_context();
    const fz_rect box{float(bounds.x0), float(bounds.y0), float(bounds.x1), float(bounds.y1)};
    const fz_irect area = fz_round_rect(fz_transform_rect(box, ctm));
    const int w = area.x1 - area.x0;
    const int h = area.y1 - area.y0;
    check_render_area(w, h, 3, dpi);
    if (w <= 0 || h <= 0)
        throw PdfError("empty page render at " + std::to_string(dpi) + " dpi");
    QImage img = white_canvas(w, h);
    if (img.isNull())
        throw PdfError(FZ_ERROR_MEMORY,
                       "cannot allocate a " + std::to_string(w) + "x" + std::to_string(h) + " page render");

    // As PdfDisplayList::render draws it: the whole page at once, on a pixmap of the
    // same box whose samples are the canvas.
    fz_display_list *list = recording.list();
    unsigned char *samples = img.bits();
    const int stride = int(img.bytesPerLine());
    fz_pixmap *pix = nullptr;
    pdf_call(ctx, [&] {
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, nullptr, 0, stride, samples);
        pix->x = area.x0;
        pix->y = area.y0;
    });
    const PdfPixmap over(pix); // borrows the canvas's samples
    draw_on_pixmap(ctx, pix, ctm, [&](fz_device *dev) {
        fz_run_display_list(ctx, list, dev, fz_identity, fz_infinite_rect, nullptr);
    });
    return img;
}

} // namespace zentile
