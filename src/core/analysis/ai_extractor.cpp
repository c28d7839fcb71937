#include "core/analysis/ai_extractor.h"

#include "core/pdf/page_part.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_layers.h"
#include "core/util/log.h"

#include <set>

namespace zentile {

namespace {

// The child's id is text built from the layer's number: id 3 gives "group_3", which id_equals
// matches to no layer.
Json layer_record(long long id, const std::string &name)
{
    Json child = Json::object();
    child["id"] = "group_" + std::to_string(id);
    child["name"] = "Isolated Elements";
    child["type"] = "Sub-Layer";
    Json record = Json::object();
    record["id"] = id;
    record["name"] = name;
    record["type"] = "Layer";
    record["children"] = Json::array({child});
    return record;
}

// layer_id equals number as Python's == would compare them (text never equals).
bool id_equals(const Json &layer_id, long long number)
{
    if (layer_id.is_boolean())
        return (layer_id.get<bool>() ? 1 : 0) == number;
    if (layer_id.is_number_integer())
        return layer_id.get<long long>() == number;
    // The number is widened to double, so 3.0 matches layer 3 and 3.5 matches none.
    if (layer_id.is_number_float())
        return layer_id.get<double>() == static_cast<double>(number);
    return false;
}

// Only the layer layer_id visible in doc; every other group is switched off, also
// groups the UI list does not show.
void show_only_layer(const PdfDocument &doc, const Json &layer_id)
{
    const std::vector<LayerUiEntry> entries = layer_ui_entries(doc);
    const std::vector<OptionalContentGroup> groups = optional_content_groups(doc);
    // Holds group indexes, as set_group_enabled takes them, not the entry or object numbers that
    // layer_id is compared with.
    std::set<int> visible;
    if (!entries.empty()) {
        for (const LayerUiEntry &e : entries)
            if (!e.is_label && id_equals(layer_id, e.number))
                visible.insert(e.ocg);
    } else {
        for (const OptionalContentGroup &g : groups)
            if (id_equals(layer_id, g.xref))
                visible.insert(g.index);
    }
    // When nothing matched, the set is empty and this loop switches off every listed group.
    for (const OptionalContentGroup &g : groups)
        set_group_enabled(doc, g.index, visible.count(g.index) > 0);
}

} // namespace

bool layer_mask_is_gray(const QString &path)
{
    const QString lower = path.toLower();
    return lower.contains(QStringLiteral("mask")) && !lower.contains(QStringLiteral("preview"));
}

AIExtractor::AIExtractor(const QString &path) : file_path(path)
{
    doc = PdfDocument::open_file(path);
    bool has_page = false;
    try {
        has_page = doc->has_page(0);
        // page 0 must load, not only be counted
        if (has_page)
            (void)doc->page_rect(0);
    } catch (const PdfError &e) {
        // Keeps the error code and replaces only the text. A failure of open_file lies outside
        // this try and passes through unchanged.
        throw PdfError(e.code(), unreadable_document_message(path, e.what()));
    }
    if (!has_page)
        throw PdfError("the document has no page 0: " + path.toStdString());
    metadata = Json::object();
    // Set before the layers are read, so a document without layers still has an empty array here.
    metadata["layers"] = Json::array();
    _read_layers();
}

AIExtractor::~AIExtractor() = default;

void AIExtractor::_read_layers()
{
    Json &layers = metadata["layers"];
    const std::vector<LayerUiEntry> entries = layer_ui_entries(*doc);
    if (!entries.empty()) {
        log_line("EXTRACTOR:", "Found " + std::to_string(entries.size()) + " configuration layers.");
        for (const LayerUiEntry &e : entries)
            layers.push_back(layer_record(e.number, e.text));
        return;
    }
    const std::vector<OptionalContentGroup> groups = optional_content_groups(*doc);
    log_line("EXTRACTOR:", "Falling back to " + std::to_string(groups.size()) + " OCGs.");
    for (const OptionalContentGroup &g : groups)
        layers.push_back(layer_record(g.xref, g.name));
}

void AIExtractor::_with_layer_document(const Json &layer_id,
                                       const std::function<void(const PdfDocument &)> &use) const
{
    const auto copy = PdfDocument::open_pdf_bytes(doc->pdf_bytes());
    try {
        show_only_layer(*copy, layer_id);
        use(*copy);
    } catch (const std::exception &e) {
        log_line("", "Render Failed for layer " + json_text(layer_id) + ": " + e.what());
        use(*doc);
    }
}

void AIExtractor::_with_layer_render(const Json &layer_id, double dpi, PdfColorSpace cs,
                                     const std::function<void(const PdfPixmap &)> &use) const
{
    _with_layer_document(layer_id, [&](const PdfDocument &d) { use(render_page_pixmap(d, dpi, true, cs)); });
}

QString AIExtractor::export_layer_mask(const Json &layer_id, const QString &output_path, double dpi) const
{
    const PdfColorSpace cs = layer_mask_is_gray(output_path) ? PdfColorSpace::gray : PdfColorSpace::rgb;
    _with_layer_render(layer_id, dpi, cs, [&](const PdfPixmap &pix) { pix.save_png(output_path); });
    return output_path;
}

QImage AIExtractor::render_layer_mask(const Json &layer_id, double dpi, PdfColorSpace colorspace) const
{
    QImage out;
    _with_layer_render(layer_id, dpi, colorspace, [&](const PdfPixmap &pix) { out = pix.to_qimage(); });
    return out;
}

PagePart AIExtractor::render_layer_mask_part(const Json &layer_id, double dpi, PdfColorSpace colorspace) const
{
    PagePart out;
    _with_layer_document(layer_id, [&](const PdfDocument &d) { out = render_page_part(d, dpi, colorspace); });
    return out;
}

} // namespace zentile
