#pragma once
// Small documents for the analysis tests, built through MuPDF's PDF writer, and a
// capture of console lines.

#include "core/analysis/color_extractor.h"
#include "core/pdf/pdf_document.h"
#include "core/util/log.h"

#include "../../support/pdf_builder.h"

#include <memory>
#include <string>
#include <vector>

namespace zentile::test {

// A document opened from PDF bytes and its page analysis.
struct Analysed
{
    std::shared_ptr<PdfDocument> doc;
    std::unique_ptr<ColorExtractor> ce;
};

inline Analysed analyse_pdf(const QByteArray &pdf)
{
    Analysed a;
    a.doc = std::shared_ptr<PdfDocument>(PdfDocument::open_pdf_bytes(pdf));
    a.ce = std::make_unique<ColorExtractor>(a.doc);
    return a;
}

// Collects console lines while it lives.
struct LogCapture
{
    std::vector<std::string> lines;
    LogCapture()
    {
        set_log_sink([this](const std::string &line) { lines.push_back(line); });
    }
    ~LogCapture() { set_log_sink({}); }
    [[nodiscard]] bool has(const std::string &line) const
    {
        for (const std::string &l : lines)
            if (l == line)
                return true;
        return false;
    }
    [[nodiscard]] int count_prefix(const std::string &prefix) const
    {
        int n = 0;
        for (const std::string &l : lines)
            n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// Object numbers of a layered document.
struct LayeredDoc
{
    QByteArray bytes;
    int a = 0, b = 0, c = 0;
};

// A 30x10 page: red square on layer "A" (x 0..10), blue on "B" (10..20), green outside
// every layer (20..30). order: the /Order array with "{A}", "{B}", "{C}" replaced by
// references; empty for none. A third group "C" (yellow over 0..30, y 8..10) is left
// out of the page's UI list unless order names it. a_off: A is off by default.
inline LayeredDoc layered_document(const std::string &order, bool a_off = false,
                                   const std::string &config_extra = {})
{
    PdfBuilder b;
    LayeredDoc d;
    d.a = b.add_layer("A", a_off);
    d.b = b.add_layer("B");
    d.c = b.add_layer("C");
    auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
    std::string text = order;
    for (const auto &[key, num] : {std::pair<std::string, int>{"{A}", d.a}, {"{B}", d.b}, {"{C}", d.c}}) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, key.size(), ref(num));
    }
    if (!text.empty())
        b.set_layer_order(text);
    std::string extra = config_extra;
    for (const auto &[key, num] : {std::pair<std::string, int>{"{A}", d.a}, {"{B}", d.b}, {"{C}", d.c}}) {
        for (std::size_t at = extra.find(key); at != std::string::npos; at = extra.find(key))
            extra.replace(at, key.size(), ref(num));
    }
    b.set_layer_config_extra(extra);
    PdfPageSpec page;
    page.width = 30;
    page.height = 10;
    page.content = "/OC /LA BDC 1 0 0 rg 0 0 10 8 re f EMC\n"
                   "/OC /LB BDC 0 0 1 rg 10 0 10 8 re f EMC\n"
                   "0 1 0 rg 20 0 10 8 re f\n"
                   "/OC /LC BDC 1 1 0 rg 0 8 30 2 re f EMC\n";
    page.properties = {{"LA", d.a}, {"LB", d.b}, {"LC", d.c}};
    b.add_page(page);
    d.bytes = b.bytes();
    return d;
}

} // namespace zentile::test
