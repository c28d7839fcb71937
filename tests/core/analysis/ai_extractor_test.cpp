#include "core/analysis/ai_extractor.h"

#include "core/analysis/color_extractor.h"
#include "core/pdf/page_part.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_error.h"

#include "../../support/test_support.h"
#include "analysis_documents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace zentile;
using namespace zentile::test;

namespace {

// Returns the path that write_file gives back, so the call can stand directly inside an
// AIExtractor constructor. Calls that keep the default name in the same folder write to the same
// file.
QString save_pdf(const QByteArray &bytes, const QString &name = QStringLiteral("doc.pdf"))
{
    return write_file(test_output_dir() + QLatin1Char('/') + name, bytes);
}

// (id, name) of every layer record, checking the record's fixed shape on the way.
std::vector<std::pair<Json, std::string>> layer_list(const Json &metadata)
{
    // The id stays a Json value because callers compare it with either an entry number or an
    // object number.
    std::vector<std::pair<Json, std::string>> out;
    for (const Json &layer : metadata.at("layers")) {
        EXPECT_EQ(layer.at("type"), "Layer");
        const Json &children = layer.at("children");
        EXPECT_EQ(children.size(), 1u);
        // dump() turns the number 0 into the text 0, so layer 0 must have the child id group_0.
        // The export tests pass that same string to show how a sub-layer id is treated.
        EXPECT_EQ(children[0].at("id"), "group_" + layer.at("id").dump());
        EXPECT_EQ(children[0].at("name"), "Isolated Elements");
        EXPECT_EQ(children[0].at("type"), "Sub-Layer");
        out.emplace_back(layer.at("id"), layer.at("name").get<std::string>());
    }
    return out;
}

// PNG colour type of a written file (IHDR byte): 4 grey+alpha, 6 RGBA.
int png_color_type(const QString &path)
{
    // The 8-byte signature, 8 bytes of chunk length and name, 8 bytes of width and height and 1
    // byte of bit depth come first, which puts the colour type at offset 25.
    const QByteArray head = read_file(path).left(26);
    // A file shorter than 26 bytes gives -1, which equals neither expected type, so the comparison
    // fails instead of reading past the end.
    return head.size() == 26 ? static_cast<unsigned char>(head[25]) : -1;
}

struct Rgba
{
    int r, g, b, a;
    // The defaulted operator compares all four channels and also supplies the != that the
    // two-thread test uses.
    bool operator==(const Rgba &) const = default;
};

Rgba pixel(const QImage &image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return {c.red(), c.green(), c.blue(), c.alpha()};
}

const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, yellow{255, 255, 0, 255},
    clear{0, 0, 0, 0};

} // namespace

TEST(AIExtractor, LayerRecordsFromUiListOrGroups)
{
    struct Case
    {
        const char *name;
        std::string order;
        bool ui; // ids are entry numbers
        std::vector<std::string> names;
        std::string console;
    };
    // The unknown references: a missing object and an object that is not a listed group.
    const Case cases[] = {
        {"label, nested array and unknown references",
         "[ {A} (Artwork) [ {B} [ {C} ] ] 999 0 R 1 0 R ]",
         true,
         {"A", "Artwork", "B", "C"},
         "EXTRACTOR: Found 4 configuration layers."},
        {"groups without a UI list", "", false, {"A", "B", "C"}, "EXTRACTOR: Falling back to 3 OCGs."},
        {"UI list with fewer entries than groups",
         "[ {B} ]",
         true,
         {"B"},
         "EXTRACTOR: Found 1 configuration layers."},
    };
    const QString dir = test_output_dir();
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LayeredDoc d = layered_document(c.order);
        LogCapture log;
        const AIExtractor ai(write_file(dir + QStringLiteral("/layers%1.pdf").arg(index++), d.bytes));
        EXPECT_TRUE(log.has(c.console));
        const auto layers = layer_list(ai.metadata);
        ASSERT_EQ(layers.size(), c.names.size());
        const int xrefs[] = {d.a, d.b, d.c};
        for (std::size_t i = 0; i < layers.size(); ++i) {
            EXPECT_EQ(layers[i].second, c.names[i]);
            EXPECT_EQ(layers[i].first, c.ui ? Json(static_cast<int>(i)) : Json(xrefs[i]));
        }
    }
}

TEST(AIExtractor, NoLayersGivesEmptyListAndZeroFallback)
{
    PdfBuilder b;
    b.add_page({});
    LogCapture log;
    AIExtractor ai(save_pdf(b.bytes(), QStringLiteral("plain.ai")));
    EXPECT_TRUE(log.has("EXTRACTOR: Falling back to 0 OCGs."));
    EXPECT_TRUE(ai.get_info().at("layers").empty());
    // Equal addresses show that get_info hands out the member itself and not a copy.
    EXPECT_EQ(&ai.get_info(), &ai.metadata);
    EXPECT_TRUE(ai.file_path.endsWith(QStringLiteral("plain.ai")));
}

TEST(AIExtractor, BadInputFailsConstruction)
{
    PdfBuilder no_pages;
    PdfBuilder one_page;
    one_page.add_page({});
    const QByteArray good = one_page.bytes();
    struct Case
    {
        const char *name;
        const char *file;
        QByteArray bytes;
        const char *message_part;
    };
    const Case cases[] = {
        {"empty file", "empty.pdf", QByteArray(), ""},
        {"truncated PDF", "truncated.pdf", good.left(good.size() / 3), ""},
        {"PDF cut before its page", "cut.pdf", good.left(good.indexOf("/Type/Page/") - 12), ""},
        {"text file named .ai", "notes.ai", QByteArray("These are notes, not artwork.\n"), ""},
        {"PDF without pages", "nopages.pdf", no_pages.bytes(), "no page 0"},
    };
    const QString dir = test_output_dir();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write_file(dir + QLatin1Char('/') + QLatin1String(c.file), c.bytes);
        try {
            AIExtractor ai(path);
            ADD_FAILURE() << "construction succeeded";
        } catch (const PdfError &e) {
            EXPECT_FALSE(std::string(e.what()).empty());
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(AIExtractor(dir + QStringLiteral("/absent.pdf")), PdfError);
}

TEST(AIExtractor, UnreadableFilesAreNamedInPlainWords)
{
    PdfBuilder one_page;
    one_page.add_page({});
    const QByteArray good = one_page.bytes();
    struct Case
    {
        const char *name;
        const char *file;
        QByteArray bytes; // null: no file
        const char *why;
    };
    const Case cases[] = {
        {"empty file", "empty label.ai", QByteArray(""), "the file is empty"},
        {"text file named .ai", "notes.ai", QByteArray("These are notes, not artwork.\n"),
         "the file is not a PDF"},
        {"PDF cut before its objects", "cut.pdf", good.left(12),
         "the file is damaged or truncated beyond repair"},
        {"no such file", "absent.ai", QByteArray(), "the file cannot be read"},
    };
    const QString dir = test_output_dir() + QStringLiteral("/unreadable");
    QDir(dir).removeRecursively();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QLatin1Char('/') + QString::fromUtf8(c.file);
        if (!c.bytes.isNull())
            write_file(path, c.bytes);
        try {
            AIExtractor ai(path);
            ADD_FAILURE() << "construction succeeded";
        } catch (const PdfError &e) {
            const std::string m = e.what();
            const std::string head = std::string("Cannot open \"") + c.file +
                                     "\": it is not a readable PDF or PDF-compatible .ai file (" + c.why +
                                     "). MuPDF: ";
            EXPECT_EQ(m.rfind(head, 0), 0u) << m;
            EXPECT_GT(m.size(), head.size()) << "MuPDF's reason follows"; // e.g. "no objects found"
        }
    }
}

TEST(AIExtractor, ExportedLayerShowsOnlyThatLayer)
{
    // Order lists A and B only; C is a group outside the UI list.
    const LayeredDoc d = layered_document("[ {A} {B} ]");
    const AIExtractor ai(save_pdf(d.bytes));
    const QString dir = test_output_dir();
    struct Case
    {
        const char *name;
        Json id;
        Rgba at_a, at_b, outside, at_c;
    };
    const Case cases[] = {
        {"layer A", 0, red, clear, green, clear},
        {"layer B", 1, clear, blue, green, clear},
        {"sub-layer id", "group_0", clear, clear, green, clear},
        {"unknown id", 7, clear, clear, green, clear},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir + QStringLiteral("/layer.png");
        EXPECT_EQ(ai.export_layer_mask(c.id, out, 72), out);
        const QImage image(out);
        ASSERT_EQ(image.size(), QSize(30, 10));
        EXPECT_EQ(pixel(image, 5, 6), c.at_a);
        EXPECT_EQ(pixel(image, 15, 6), c.at_b);
        EXPECT_EQ(pixel(image, 25, 6), c.outside);
        EXPECT_EQ(pixel(image, 5, 1), c.at_c);
        // in memory: the file's pixels
        const QImage held = ai.render_layer_mask(c.id, 72, PdfColorSpace::rgb);
        EXPECT_EQ(held.convertToFormat(QImage::Format_RGBA8888),
                  image.convertToFormat(QImage::Format_RGBA8888));
    }
    // the shared document is not switched
    const QImage page = render_page(*ai.doc, 72, true);
    EXPECT_EQ(pixel(page, 5, 6), red);
    EXPECT_EQ(pixel(page, 15, 6), blue);
    EXPECT_EQ(pixel(page, 5, 1), yellow);
}

TEST(AIExtractor, ExportedLayerIgnoresLockedRadioAndOffStates)
{
    // A is off by default and locked, A and B form a radio group: switching through
    // the UI rules would leave A hidden or B shown.
    const LayeredDoc d = layered_document("[ {A} {B} ]", true, "/Locked [ {A} {B} ] /RBGroups [ [ {A} {B} ] ]");
    const AIExtractor ai(save_pdf(d.bytes));
    const QString out = test_output_dir() + QStringLiteral("/a.png");
    ai.export_layer_mask(0, out, 72);
    const QImage image(out);
    EXPECT_EQ(pixel(image, 5, 6), red);
    EXPECT_EQ(pixel(image, 15, 6), clear);
    EXPECT_EQ(pixel(image, 5, 1), clear);
}

TEST(AIExtractor, ExportedLayerWithoutUiListUsesObjectNumbers)
{
    const LayeredDoc d = layered_document("");
    const AIExtractor ai(save_pdf(d.bytes));
    const QString out = test_output_dir() + QStringLiteral("/b.png");
    // Without a UI list, B is addressed by its object number and not by its position 1.
    ai.export_layer_mask(d.b, out, 72);
    const QImage image(out);
    EXPECT_EQ(pixel(image, 5, 6), clear);
    EXPECT_EQ(pixel(image, 15, 6), blue);
    EXPECT_EQ(pixel(image, 25, 6), green);
    EXPECT_EQ(pixel(image, 5, 1), clear);
}

TEST(AIExtractor, ExportedLayerColourSpaceFollowsPath)
{
    const LayeredDoc d = layered_document("[ {A} ]");
    const AIExtractor ai(save_pdf(d.bytes));
    const QString dir = test_output_dir();
    struct Case
    {
        const char *folder;
        int color_type;
    };
    const Case cases[] = {
        {"/.tmp_masks", 4}, {"/Zentile_PreviewMasks", 6}, {"/MASKS", 4}, {"/plain", 6}, {"/Zentile_Preview", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        const QString out = dir + QLatin1String(c.folder) + QStringLiteral("/m.png");
        QDir().mkpath(QFileInfo(out).absolutePath());
        EXPECT_EQ(ai.export_layer_mask(0, out, 72), out);
        EXPECT_EQ(png_color_type(out), c.color_type);
        EXPECT_EQ(layer_mask_is_gray(out), c.color_type == 4);
    }
}

TEST(AIExtractor, ExportedLayerResolutionFollowsDpi)
{
    const LayeredDoc d = layered_document("[ {A} ]");
    const AIExtractor ai(save_pdf(d.bytes));
    const QString out = test_output_dir() + QStringLiteral("/m.png");
    ai.export_layer_mask(0, out); // 150 dpi by default
    // The 30 x 10 pt page measures 62.5 x 20.83 pixels at 150 dpi, and both sides come out rounded
    // up. At 144 dpi the scale is exactly 2, which gives 60 x 20.
    EXPECT_EQ(QImage(out).size(), QSize(63, 21));
    ai.export_layer_mask(0, out, 144);
    EXPECT_EQ(QImage(out).size(), QSize(60, 20));
}

TEST(AIExtractor, ExportAndAnalysisFromTwoThreads)
{
    // The export worker writes layer files while the GUI thread renders and
    // analyses the same open document.
    const LayeredDoc d = layered_document("[ {A} {B} ]");
    const AIExtractor ai(save_pdf(d.bytes));
    const QString dir = test_output_dir();
    const QImage reference_page = render_page(*ai.doc, 72, true);
    // Both threads count failures here, and the total is checked after the join, so no test
    // assertion runs in the worker.
    std::atomic<int> problems{0};
    std::thread exporter([&] {
        // An exception that leaves a thread's function ends the whole process, so the worker turns
        // it into a counted problem.
        try {
            for (int i = 0; i < 20; ++i) {
                const QString out = dir + QStringLiteral("/export_%1.png").arg(i % 2);
                // Even rounds export A and odd rounds export B, each into its own file, so
                // neighbouring rounds switch to a different layer.
                ai.export_layer_mask(i % 2, out, 72);
                const QImage image(out);
                if (pixel(image, 5, 6) != (i % 2 ? clear : red) || pixel(image, 25, 6) != green)
                    ++problems;
            }
        } catch (const std::exception &) {
            ++problems;
        }
    });
    // An exception must not skip the join below, because destroying a thread that is still
    // joinable terminates the program.
    try {
        for (int i = 0; i < 20; ++i) {
            if (render_page(*ai.doc, 72, true) != reference_page)
                ++problems;
            const ColorExtractor ce(ai.doc);
            // The four elements are the fills of A, B, C and the green square. A layer left hidden
            // by the exporter could change this count.
            if (ce.elements.size() != 4)
                ++problems;
        }
    } catch (const std::exception &) {
        ++problems;
    }
    exporter.join();
    EXPECT_EQ(problems.load(), 0);
}

TEST(AIExtractor, ExportFailureFallsBackThenReachesCaller)
{
    // An unwritable path fails the layer render's save, then the full-page fallback's.
    const LayeredDoc d = layered_document("[ {A} ]");
    const AIExtractor ai(save_pdf(d.bytes));
    const QString out = test_output_dir() + QStringLiteral("/absent/folder/x.png");
    LogCapture log;
    EXPECT_THROW(ai.export_layer_mask("group_0", out, 72), PdfError);
    // The single line belongs to the failed layer render, and the exception comes from the
    // fallback. The id is printed without JSON quotes.
    EXPECT_EQ(log.count_prefix("Render Failed for layer group_0: "), 1);
}

TEST(AIExtractor, LabelsWithoutGroupsAreLayers)
{
    // MuPDF's own UI reader dereferences a missing group for such labels.
    PdfBuilder b;
    b.set_layer_order("[ (Only a label) [ (Nested label) ] ]");
    PdfPageSpec page;
    page.content = "0 1 0 rg 0 0 10 10 re f\n";
    b.add_page(page);
    LogCapture log;
    const AIExtractor ai(save_pdf(b.bytes()));
    // Both labels count as layers, the nested one included, although the document has no group at
    // all.
    EXPECT_TRUE(log.has("EXTRACTOR: Found 2 configuration layers."));
    const auto layers = layer_list(ai.metadata);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[1].second, "Nested label");
    const ColorExtractor ce(ai.doc);
    EXPECT_EQ(ce.elements.size(), 1u);
    const QString out = test_output_dir() + QStringLiteral("/label.png");
    EXPECT_EQ(ai.export_layer_mask(0, out, 72), out);
    // A label has no group to show, yet its export succeeds and keeps the content outside all
    // layers. On the page 100 pt high, row 95 lies 4 to 5 pt above the bottom, inside the green
    // square.
    EXPECT_EQ(pixel(QImage(out), 5, 95), green);
}

TEST(AIExtractor, DamagedFilesOpenOrFailWithPdfError)
{
    // Cuts and overwritten bytes anywhere in a layered document with an image, a
    // form and text: each load either analyses or fails with PdfError.
    PdfBuilder b;
    const int layer = b.add_layer("L", true);
    // The label is entry 0 and the real layer entry 1, so the export in the loop below asks for
    // the label.
    b.set_layer_order("[ (Label) " + std::to_string(layer) + " 0 R ]");
    const int image = b.add_image(12, 12, 9, 8, 7);
    const int form = b.add_form("0 0 40 40", "1 0 0 1 5 5", "% form\n", {{"Im1", image}});
    const int font = b.add_font();
    PdfPageSpec page;
    page.content = "/OC /L BDC q 20 0 0 20 10 10 cm /Im1 Do Q EMC\n"
                   "1 0 0 rg 50 50 30 30 re B q 0 0 10 10 re W n Q\n"
                   "BT /F1 10 Tf 10 80 Td (Text) Tj ET\n";
    page.xobjects = {{"Im1", image}, {"Fm1", form}};
    page.properties = {{"L", layer}};
    page.fonts = {{"F1", font}};
    b.add_page(page);
    const QByteArray good = b.bytes();
    const QString dir = test_output_dir();

    std::vector<QByteArray> damaged;
    for (int tenth = 1; tenth < 10; ++tenth)
        damaged.push_back(good.left(good.size() * tenth / 10));
    // A fixed seed makes the damage the same on each run. The unsigned arithmetic wraps by
    // definition, so the sequence does not depend on the platform.
    unsigned seed = 12345;
    for (int i = 0; i < 24; ++i) {
        // Writing through the index detaches this copy from the shared data, so good stays intact
        // for the next round.
        QByteArray bytes = good;
        for (int k = 0; k < 8; ++k) {
            seed = seed * 1103515245u + 12345u;
            bytes[static_cast<qsizetype>((seed >> 8) % static_cast<unsigned>(bytes.size()))] =
                static_cast<char>(seed >> 24);
        }
        damaged.push_back(bytes);
    }
    int opened = 0;
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        // Indexes 0 to 8 are the cuts at 10 to 90 percent, and 9 to 32 are the copies with
        // overwritten bytes.
        SCOPED_TRACE(i);
        const QString path = write_file(dir + QStringLiteral("/damaged%1.pdf").arg(i), damaged[i]);
        try {
            LogCapture quiet;
            const AIExtractor ai(path);
            const ColorExtractor ce(ai.doc);
            (void)ai.export_layer_mask(0, dir + QStringLiteral("/out.png"), 36);
            // Reached when loading, analysis and export all succeeded. A PdfError from any of the
            // three is an accepted result too, hence the empty handler.
            ++opened;
        } catch (const PdfError &) {
        }
    }
    // Guards against a test that passes because every file was refused and the later steps never
    // ran.
    EXPECT_GT(opened, 0);
}

namespace {

// The page image of a part: its box at its place, 0 in every channel elsewhere.
QImage whole_of(const PagePart &part)
{
    QImage img(part.frame, part.image.format());
    img.fill(0);
    for (int y = 0; y < part.image.height(); ++y)
        std::memcpy(img.scanLine(part.at.y() + y) + std::size_t(part.at.x()) * std::size_t(img.depth() / 8),
                    part.image.constScanLine(y), std::size_t(part.image.bytesPerLine()));
    return img;
}

// Two layers on a 300 x 200 page, each a rectangle under a luminosity soft mask
// reaching beyond it (MuPDF samples and rasterises a mask from where its area
// starts): an upscaled grey ramp image, and a filled and a stroked path.
QString soft_masked_pdf()
{
    PdfBuilder b;
    const int art = b.add_layer("Art");
    const int mark = b.add_layer("Mark");
    QByteArray ramp;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ramp.append(char((x * 13 + y * 5) % 256));
    const int image =
        b.add_stream("<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
                     "/BitsPerComponent 8 /Interpolate true >>",
                     ramp);
    const int mask =
        b.add_stream("<< /Type /XObject /Subtype /Form /BBox [0 0 300 200] /Group << /S /Transparency "
                     "/CS /DeviceGray >> /Resources << /XObject << /Im1 " +
                         std::to_string(image) + " 0 R >> >> >>",
                     "q 190.4 0 0 150.2 10.6 8.3 cm /Im1 Do Q");
    const int gs = b.add_object("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " +
                                std::to_string(mask) + " 0 R >> >>");
    const int vmask = b.add_stream(
        "<< /Type /XObject /Subtype /Form /BBox [0 0 300 200] /Group << /S /Transparency "
        "/CS /DeviceGray >> >>",
        "0.9 g 183.3 3.1 m 297.7 11.9 l 241.2 197.4 l h f 0.4 g 3.7 w 190.1 5.2 m 280.3 190.7 l S");
    const int vgs = b.add_object("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " +
                                 std::to_string(vmask) + " 0 R >> >>");
    PdfPageSpec page;
    page.width = 300;
    page.height = 200;
    page.content = "/OC /A BDC q /G1 gs 0.8 0.2 0.1 rg 47.3 31.7 124.6 90.9 re f Q EMC\n"
                   "/OC /M BDC q /G2 gs 0 0 1 rg 230.3 71.6 31.4 53.3 re f Q EMC\n";
    page.ext_gstates = {{"G1", gs}, {"G2", vgs}};
    page.properties = {{"A", art}, {"M", mark}};
    b.add_page(page);
    return save_pdf(b.bytes(), QStringLiteral("soft_masked.pdf"));
}

} // namespace

// A layer drawn over its box gives the bytes of the whole render, also where a soft
// mask's image or paths reach beyond what the layer draws (the box holds their
// whole area), on a generated document and the layered fixtures, grey and RGB.
TEST(AIExtractor, ALayerOverItsBoxGivesTheBytesOfTheWholeRender)
{
    struct Case
    {
        QString file;
        std::vector<double> dpis;
    };
    std::vector<Case> cases{{soft_masked_pdf(), {150, 247, 300}}};
    for (const char *name : {"pdf/datalogics_Layers.pdf", "pdf/beer_brand_label.ai"}) {
        const auto path = shared_fixture(QString::fromLatin1(name));
        if (path)
            cases.push_back({*path, {150, 247, 300}});
        else
            std::printf("shared fixture absent (../shared/fixtures/%s), skipped\n", name);
    }
    for (const Case &c : cases) {
        const AIExtractor ex(c.file);
        ASSERT_FALSE(ex.metadata["layers"].empty()) << c.file.toStdString();
        bool boxed = false;
        for (const Json &layer : ex.metadata["layers"]) {
            for (const double dpi : c.dpis) {
                for (const PdfColorSpace cs : {PdfColorSpace::gray, PdfColorSpace::rgb}) {
                    SCOPED_TRACE(c.file.toStdString() + " layer " + layer["name"].get<std::string>() + " at " +
                                 std::to_string(dpi) + (cs == PdfColorSpace::gray ? " grey" : " rgb"));
                    const QImage whole = ex.render_layer_mask(layer["id"], dpi, cs);
                    const PagePart part = ex.render_layer_mask_part(layer["id"], dpi, cs);
                    ASSERT_EQ(part.frame, whole.size());
                    ASSERT_TRUE(QRect(QPoint(0, 0), part.frame).contains(QRect(part.at, part.image.size())));
                    EXPECT_TRUE(whole_of(part) == whole);
                    boxed = boxed || part.image.width() * 2 < whole.width();
                }
            }
        }
        EXPECT_TRUE(boxed) << "a layer drawn over a box narrower than half the page";
    }
}
