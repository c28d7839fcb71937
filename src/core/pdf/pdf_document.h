#pragma once
// Owning handles on MuPDF documents, pages and pixmaps, and page rendering to QImage.
// No MuPDF header here: the MuPDF types are only forward-declared.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

struct fz_document;
struct fz_page;
struct fz_pixmap;
struct pdf_document;

namespace zentile {

// A page box in MuPDF's display space: points, y downwards, page rotation applied.
struct PageBox
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    [[nodiscard]] double width() const { return x1 - x0; }
    [[nodiscard]] double height() const { return y1 - y0; }
};

enum class PdfColorSpace { rgb, gray };

// An open MuPDF document. One thread at a time: every call on it holds its
// mutex (recursive, so a caller holding lock() may call the other methods).
// "Cannot open "<file name>": it is not a readable PDF or PDF-compatible .ai file
// (<why: empty, not a PDF, damaged or truncated beyond repair, cannot be read>).
// MuPDF: <reason>", for a source file that MuPDF refused.
[[nodiscard]] std::string unreadable_document_message(const QString &path, const std::string &reason);

class PdfDocument
{
public:
    using Lock = std::unique_lock<std::recursive_mutex>;

    // Opens a file; MuPDF picks the document type from the file name (.pdf, .ai, ...).
    // Throws PdfError when the file cannot be opened or parsed, its message made by
    // unreadable_document_message.
    [[nodiscard]] static std::unique_ptr<PdfDocument> open_file(const QString &path);
    // Opens PDF bytes (a private copy: the bytes are kept for the document's life).
    // Throws PdfError.
    [[nodiscard]] static std::unique_ptr<PdfDocument> open_pdf_bytes(const QByteArray &bytes);

    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    // Holds the document's mutex; keep it across any direct use of fz_doc()/pdf_doc().
    [[nodiscard]] Lock lock() const;
    // The MuPDF document; use only while holding lock().
    [[nodiscard]] fz_document *fz_doc() const { return _doc; }
    // The PDF view of the document, or nullptr for other document types. Under lock().
    [[nodiscard]] pdf_document *pdf_doc() const;

    // The path given to open_file, or empty for documents opened from bytes.
    [[nodiscard]] const QString &path() const { return _path; }

    // Bytes of the source: the file's size, or the bytes it was opened from.
    [[nodiscard]] qint64 source_size() const;

    // Number of pages. Throws PdfError.
    [[nodiscard]] int page_count() const;
    // True when the page exists: counted, and for PDF documents its page object is a
    // dictionary (a repaired, truncated file may count a page whose object is lost).
    [[nodiscard]] bool has_page(int page_number) const;
    // The page rectangle (fz_bound_page). Throws PdfError, also for a missing page.
    [[nodiscard]] PageBox page_rect(int page_number = 0) const;
    // The page's /Rotate normalised to 0, 90, 180 or 270 (0 for non-PDF documents).
    // Throws PdfError.
    [[nodiscard]] int page_rotation(int page_number = 0) const;

    // True for PDF documents (the ones pdf_bytes can write).
    [[nodiscard]] bool is_pdf() const;

    // The document written as PDF bytes (no garbage collection, so object numbers
    // are kept). Serialised once, then cached. Throws PdfError for non-PDF documents.
    [[nodiscard]] QByteArray pdf_bytes() const;

private:
    PdfDocument() = default;

    fz_document *_doc = nullptr;
    QString _path;
    QByteArray _source_bytes; // backing store of documents opened from bytes
    mutable std::optional<QByteArray> _pdf_bytes;
    mutable std::recursive_mutex _mutex;
};

// An owning handle on a loaded page. Keeps the document's address: the document
// must outlive the page. Every call locks the document.
class PdfPage
{
public:
    // Loads the page. Throws PdfError when there is no such page.
    PdfPage(const PdfDocument &doc, int page_number);
    ~PdfPage();
    PdfPage(const PdfPage &) = delete;
    PdfPage &operator=(const PdfPage &) = delete;

    [[nodiscard]] const PdfDocument &document() const { return _document; }
    // The MuPDF page; use only while holding document().lock().
    [[nodiscard]] fz_page *fz() const { return _page; }
    // fz_bound_page. Throws PdfError.
    [[nodiscard]] PageBox bound() const;

private:
    const PdfDocument &_document;
    fz_page *_page = nullptr;
};

// An owning handle on a MuPDF pixmap (premultiplied when it has alpha).
class PdfPixmap
{
public:
    explicit PdfPixmap(fz_pixmap *pixmap) : _pixmap(pixmap) {}
    ~PdfPixmap();
    PdfPixmap(PdfPixmap &&other) noexcept : _pixmap(other._pixmap), _image(std::move(other._image))
    {
        other._pixmap = nullptr;
    }
    PdfPixmap &operator=(PdfPixmap &&other) noexcept;
    PdfPixmap(const PdfPixmap &) = delete;
    PdfPixmap &operator=(const PdfPixmap &) = delete;

    // What a pixmap over an image holds: RGB, RGB with alpha, or alpha alone.
    enum class Samples { Rgb, Rgba, Alpha };
    // A pixmap of the device box at (x, y) of width x height whose samples are the
    // pixels of a new image (from the thread's operation buffers, as pooled_image;
    // RGB888, RGBA8888 or Grayscale8), not cleared: what MuPDF draws lands in that
    // image, which into_qimage() then hands over without a copy. Throws PdfError.
    [[nodiscard]] static PdfPixmap over_new_image(Samples samples, int x, int y, int width, int height);

    [[nodiscard]] fz_pixmap *fz() const { return _pixmap; }
    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;

    // Non-premultiplied copy: Grayscale8 (grey), RGB888 (RGB), RGBA8888 (RGB or grey with
    // alpha; grey is repeated into R, G and B). Alpha is un-premultiplied as MuPDF's PNG
    // writer does. Throws PdfError for other component layouts.
    [[nodiscard]] QImage to_qimage() const;
    // to_qimage()'s image: for a pixmap over_new_image made, its own pixels (alpha
    // alone as Grayscale8), un-premultiplied in place; the pixmap holds nothing after.
    // Throws as to_qimage.
    [[nodiscard]] QImage into_qimage();
    // True for a pixmap over_new_image made, until into_qimage().
    [[nodiscard]] bool over_image() const { return !_image.isNull(); }
    // Writes the pixmap as PNG through MuPDF (grey+alpha stays a two-channel PNG).
    // Throws PdfError.
    void save_png(const QString &path) const;

private:
    fz_pixmap *_pixmap = nullptr;
    QImage _image; // the samples' owner (over_new_image)
};

// Renders a page at dpi (scale dpi/72, MuPDF's rounding of the page box gives the
// pixel size), annotations included; transparent background with alpha, white without.
// Locks the document for the whole render. Throws PdfError, also for a resolution that is
// not positive or a render above 4 GiB of samples. Any thread.
[[nodiscard]] PdfPixmap render_page_pixmap(const PdfDocument &doc, double dpi, bool alpha,
                                           PdfColorSpace colorspace = PdfColorSpace::rgb, int page_number = 0);

// Throws PdfError for a render of width x height pixels of `components` samples
// above 4 GiB (dpi names the resolution in the message).
void check_render_area(int width, int height, int components, double dpi);

// render_page_pixmap converted to a non-premultiplied QImage (see PdfPixmap::to_qimage).
[[nodiscard]] QImage render_page(const PdfDocument &doc, double dpi, bool alpha,
                                 PdfColorSpace colorspace = PdfColorSpace::rgb, int page_number = 0);

} // namespace zentile
