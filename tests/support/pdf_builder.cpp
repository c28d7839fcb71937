#include "pdf_builder.h"

#include "core/pdf/pdf_call.h"
#include "core/util/text_output.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <cstdio>
#include <string>

namespace zentile::test {

struct PdfBuilder::Impl
{
    fz_context *ctx = nullptr;
    pdf_document *doc = nullptr;
    int page_count = 0;
    std::vector<int> layers;
    std::vector<int> layers_off;
    std::string order;
    std::string config_extra;
};

namespace {

// Parses one object in PDF syntax; the caller drops the result.
pdf_obj *parse_object(fz_context *ctx, pdf_document *doc, const std::string &text)
{
    const auto *data = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    fz_stream *stm = nullptr;
    pdf_obj *obj = nullptr;
    pdf_lexbuf lex;
    pdf_lexbuf_init(ctx, &lex, PDF_LEXBUF_SMALL);
    fz_var(stm);
    fz_var(obj);
    fz_try(ctx)
    {
        stm = fz_open_memory(ctx, data, size);
        obj = pdf_parse_stm_obj(ctx, doc, stm, &lex);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stm);
        pdf_lexbuf_fin(ctx, &lex);
    }
    fz_catch(ctx)
    {
        throw_caught_error(ctx);
    }
    return obj;
}

std::string resource_dict(const char *key, const std::vector<PdfResource> &entries)
{
    if (entries.empty())
        return {};
    std::string out = std::string(" /") + key + " <<";
    for (const auto &[name, num] : entries)
        out += " /" + name + " " + std::to_string(num) + " 0 R";
    return out + " >>";
}

std::string refs(const std::vector<int> &nums)
{
    std::string out = "[";
    for (int n : nums)
        out += " " + std::to_string(n) + " 0 R";
    return out + " ]";
}

} // namespace

PdfBuilder::PdfBuilder() : _impl(std::make_unique<Impl>())
{
    _impl->ctx = pdf_context();
    fz_context *ctx = _impl->ctx;
    pdf_document *doc = nullptr;
    pdf_call(ctx, [&] { doc = pdf_create_document(ctx); });
    _impl->doc = doc;
}

PdfBuilder::~PdfBuilder()
{
    pdf_drop_document(pdf_context(), _impl->doc);
}

int PdfBuilder::add_object(const std::string &pdf_syntax)
{
    fz_context *ctx = pdf_context();
    pdf_document *doc = _impl->doc;
    pdf_obj *obj = parse_object(ctx, doc, pdf_syntax);
    int num = 0;
    pdf_call(ctx, [&] {
        pdf_obj *ref = pdf_add_object_drop(ctx, doc, obj);
        num = pdf_to_num(ctx, ref);
        pdf_drop_obj(ctx, ref);
    });
    return num;
}

int PdfBuilder::add_stream(const std::string &dict_syntax, const QByteArray &data)
{
    fz_context *ctx = pdf_context();
    pdf_document *doc = _impl->doc;
    pdf_obj *dict = parse_object(ctx, doc, dict_syntax);
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const std::size_t size = static_cast<std::size_t>(data.size());
    int num = 0;
    fz_buffer *buf = nullptr;
    fz_var(buf);
    fz_try(ctx)
    {
        buf = fz_new_buffer_from_copied_data(ctx, bytes, size);
        pdf_obj *ref = pdf_add_stream(ctx, doc, buf, dict, 0);
        num = pdf_to_num(ctx, ref);
        pdf_drop_obj(ctx, ref);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
        pdf_drop_obj(ctx, dict);
    }
    fz_catch(ctx)
    {
        throw_caught_error(ctx);
    }
    return num;
}

int PdfBuilder::add_layer(const std::string &name, bool off)
{
    const int num = add_object("<< /Type /OCG /Name (" + name + ") >>");
    _impl->layers.push_back(num);
    if (off)
        _impl->layers_off.push_back(num);
    return num;
}

void PdfBuilder::set_layer_order(const std::string &order_syntax)
{
    _impl->order = order_syntax;
}

void PdfBuilder::set_layer_config_extra(const std::string &entries)
{
    _impl->config_extra = entries;
}

int PdfBuilder::add_image(int width, int height, int r, int g, int b, bool gray)
{
    fz_context *ctx = pdf_context();
    pdf_document *doc = _impl->doc;
    int num = 0;
    fz_pixmap *pix = nullptr;
    fz_image *image = nullptr;
    fz_var(pix);
    fz_var(image);
    fz_try(ctx)
    {
        pix = fz_new_pixmap(ctx, gray ? fz_device_gray(ctx) : fz_device_rgb(ctx), width, height, nullptr, 0);
        unsigned char *s = fz_pixmap_samples(ctx, pix);
        const int n = gray ? 1 : 3;
        const std::ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char *p = s + y * stride + x * n;
                const int flip = (x == 0 && y == 0) ? 1 : 0;
                p[0] = static_cast<unsigned char>(r ^ flip);
                if (!gray) {
                    p[1] = static_cast<unsigned char>(g ^ flip);
                    p[2] = static_cast<unsigned char>(b ^ flip);
                }
            }
        image = fz_new_image_from_pixmap(ctx, pix, nullptr);
        pdf_obj *ref = pdf_add_image(ctx, doc, image);
        num = pdf_to_num(ctx, ref);
        pdf_drop_obj(ctx, ref);
    }
    fz_always(ctx)
    {
        fz_drop_image(ctx, image);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx)
    {
        throw_caught_error(ctx);
    }
    return num;
}

int PdfBuilder::add_font(const std::string &base_font)
{
    return add_object("<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font +
                      " /Encoding /WinAnsiEncoding >>");
}

int PdfBuilder::add_form(const std::string &bbox, const std::string &matrix, const std::string &content,
                         const std::vector<PdfResource> &xobjects)
{
    std::string dict = "<< /Type /XObject /Subtype /Form /BBox [ " + bbox + " ]";
    if (!matrix.empty())
        dict += " /Matrix [ " + matrix + " ]";
    dict += " /Resources <<" + resource_dict("XObject", xobjects) + " >> >>";
    return add_stream(dict, QByteArray::fromStdString(content));
}

int PdfBuilder::add_page(const PdfPageSpec &page)
{
    fz_context *ctx = pdf_context();
    pdf_document *doc = _impl->doc;
    const std::string resources_text = "<<" + resource_dict("XObject", page.xobjects) +
                                       resource_dict("Font", page.fonts) +
                                       resource_dict("Properties", page.properties) +
                                       resource_dict("ExtGState", page.ext_gstates) + " >>";
    pdf_obj *resources = parse_object(ctx, doc, resources_text);
    const fz_rect mediabox{0, 0, static_cast<float>(page.width), static_cast<float>(page.height)};
    const auto *bytes = reinterpret_cast<const unsigned char *>(page.content.data());
    const std::size_t size = page.content.size();
    const int rotate = page.rotate;
    const int at = _impl->page_count;
    fz_buffer *contents = nullptr;
    pdf_obj *page_obj = nullptr;
    fz_var(contents);
    fz_var(page_obj);
    fz_try(ctx)
    {
        contents = fz_new_buffer_from_copied_data(ctx, bytes, size);
        page_obj = pdf_add_page(ctx, doc, mediabox, rotate, resources, contents);
        pdf_insert_page(ctx, doc, at, page_obj);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, page_obj);
        fz_drop_buffer(ctx, contents);
        pdf_drop_obj(ctx, resources);
    }
    fz_catch(ctx)
    {
        throw_caught_error(ctx);
    }
    return _impl->page_count++;
}

QByteArray PdfBuilder::bytes()
{
    fz_context *ctx = pdf_context();
    pdf_document *doc = _impl->doc;
    if (!_impl->layers.empty() || !_impl->order.empty()) {
        std::string config = "<< /OFF " + refs(_impl->layers_off);
        if (!_impl->order.empty())
            config += " /Order " + _impl->order;
        config += " " + _impl->config_extra + " >>";
        pdf_obj *props = parse_object(ctx, doc, "<< /OCGs " + refs(_impl->layers) + " /D " + config + " >>");
        pdf_call(ctx, [&] {
            pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
            pdf_dict_put_drop(ctx, root, PDF_NAME(OCProperties), props);
        });
    }
    return pdf_document_bytes(ctx, doc);
}

QString PdfBuilder::save(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray pdf = bytes();
    write_file_atomic(path, std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())));
    return path;
}

QString write_many_ink_label(const QString &path)
{
    PdfBuilder b;
    std::string content;
    for (int i = 0; i < 1200; ++i) {
        const int ink = i % 150;
        const double x = 20 + (i % 30) * 18.5, y = 20 + (i / 30) * 20.0;
        char buf[256];
        if (i % 3 == 2)
            std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f RG 1.5 w %.1f %.1f m %.1f %.1f l S\n",
                          (ink % 10) / 9.0, ((ink / 10) % 15) / 14.0, (ink % 7) / 6.0, x, y, x + 14, y + 12);
        else
            std::snprintf(buf, sizeof buf,
                          "%.3f %.3f %.3f rg %.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c h f\n",
                          (ink % 10) / 9.0, ((ink / 10) % 15) / 14.0, (ink % 7) / 6.0, x, y, x + 16, y, x + 8,
                          y + 16, x, y + 4);
        content += buf;
    }
    PdfPageSpec page;
    page.width = 595;
    page.height = 842;
    page.content = content;
    b.add_page(page);
    return b.save(path);
}

} // namespace zentile::test
