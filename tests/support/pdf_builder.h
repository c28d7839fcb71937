#pragma once
// Builds small PDF documents for tests through MuPDF's PDF writer: pages with a
// size, rotation and content stream, optional-content groups and their UI order,
// images, base-14 fonts and form XObjects.

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zentile::test {

// Resource name (without "/") and the object number it refers to.
using PdfResource = std::pair<std::string, int>;

struct PdfPageSpec
{
    double width = 200;
    double height = 100;
    int rotate = 0;
    std::string content;                  // the page's content stream, PDF operators
    std::vector<PdfResource> xobjects;    // /XObject entries: images and forms ("Im1", n)
    std::vector<PdfResource> fonts;       // /Font entries ("F1", n)
    std::vector<PdfResource> properties;  // /Properties entries, for "/OC /L1 BDC" ("L1", n)
    std::vector<PdfResource> ext_gstates; // /ExtGState entries ("G1", n)
};

// Use: add objects, layers and pages, then bytes() or save(). Object numbers are
// those of the written file (it is written without garbage collection).
// Every method throws zentile::PdfError when MuPDF fails.
class PdfBuilder
{
public:
    PdfBuilder();
    ~PdfBuilder();
    PdfBuilder(const PdfBuilder &) = delete;
    PdfBuilder &operator=(const PdfBuilder &) = delete;

    // Adds an object written in PDF syntax ("<< /Type /Foo /A 3 0 R >>"); returns its number.
    int add_object(const std::string &pdf_syntax);
    // Adds a stream object with that dictionary and data (stored uncompressed).
    int add_stream(const std::string &dict_syntax, const QByteArray &data);

    // An optional-content group named name, listed in /OCProperties /OCGs in call order.
    // Returns its object number. off: listed in the default configuration's /OFF array.
    int add_layer(const std::string &name, bool off = false);
    // The default configuration's /Order array in PDF syntax, e.g. "[ 5 0 R (Label) [ 6 0 R ] ]".
    // Without a call the document has no /Order (no layer UI list). With it, the document
    // has /OCProperties even without any group.
    void set_layer_order(const std::string &order_syntax);
    // Extra entries of the default configuration dictionary, e.g. "/Locked [ 5 0 R ]".
    void set_layer_config_extra(const std::string &entries);

    // A width x height image, every pixel (r, g, b) (grey uses r), with pixel (0, 0)
    // set to (r ^ 1, ...) so images of one colour but different sizes stay distinct.
    // Returns the object number.
    int add_image(int width, int height, int r, int g, int b, bool gray = false);
    // A non-embedded base-14 font (/Type1 /BaseFont name); returns the object number.
    int add_font(const std::string &base_font = "Helvetica");
    // A form XObject with /BBox bbox ("0 0 10 10"), optional /Matrix ("1 0 0 1 5 5" or
    // empty), content and its /XObject resources. Returns the object number.
    int add_form(const std::string &bbox, const std::string &matrix, const std::string &content,
                 const std::vector<PdfResource> &xobjects = {});

    // Appends a page; returns its index.
    int add_page(const PdfPageSpec &page);

    // The document written as PDF bytes.
    [[nodiscard]] QByteArray bytes();
    // Writes bytes() to path (creating its folder); returns path.
    QString save(const QString &path);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// A label of 1200 paths in 150 inks (small filled shapes and strokes over an A4
// page) written to path; returns path.
QString write_many_ink_label(const QString &path);

} // namespace zentile::test
