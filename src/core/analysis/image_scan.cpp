#include "core/analysis/image_scan.h"

#include "core/pdf/page_recording.h"
#include "core/pdf/pdf_call.h"
#include "core/pdf/pdf_document.h"
#include "core/util/parallel_for.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <set>

namespace zentile {

namespace {

using Digest = std::array<unsigned char, 16>;

struct ResourceScan
{
    std::vector<PageImage> images;
    std::vector<std::pair<int, pdf_obj *>> forms; // borrowed form objects
};

// Collects image and form XObjects of rsrc, then recurses into each XObject's
// resources. A form met before is not entered again; the scan goes on after it.
void scan_resources(fz_context *ctx, pdf_obj *rsrc, ResourceScan &scan, std::set<int> &visited, int depth)
{
    if (!rsrc || depth > 100)
        return;
    pdf_obj *xobj = nullptr;
    int n = 0;
    pdf_call(ctx, [&] {
        xobj = pdf_dict_get(ctx, rsrc, PDF_NAME(XObject));
        n = pdf_dict_len(ctx, xobj);
    });
    for (int i = 0; i < n; ++i) {
        pdf_obj *obj = nullptr;
        int is_image = 0, is_form = 0, num = 0, w = 0, h = 0;
        pdf_call(ctx, [&] {
            obj = pdf_dict_get_val(ctx, xobj, i);
            pdf_obj *subtype = pdf_dict_get(ctx, obj, PDF_NAME(Subtype));
            is_image = pdf_name_eq(ctx, subtype, PDF_NAME(Image));
            is_form = pdf_name_eq(ctx, subtype, PDF_NAME(Form));
            num = pdf_to_num(ctx, obj);
            w = pdf_dict_get_int(ctx, obj, PDF_NAME(Width));
            h = pdf_dict_get_int(ctx, obj, PDF_NAME(Height));
        });
        if (is_image)
            scan.images.push_back({num, w, h});
        else if (is_form)
            scan.forms.emplace_back(num, obj);
    }
    for (int i = 0; i < n; ++i) {
        pdf_obj *sub = nullptr;
        int num = 0;
        pdf_call(ctx, [&] {
            pdf_obj *obj = pdf_dict_get_val(ctx, xobj, i);
            num = pdf_is_stream(ctx, obj) ? pdf_to_num(ctx, obj) : 0;
            sub = pdf_dict_get(ctx, obj, PDF_NAME(Resources));
        });
        if (!sub || !visited.insert(num).second)
            continue;
        scan_resources(ctx, sub, scan, visited, depth + 1);
    }
}

ResourceScan scan_page(const PdfPage &page)
{
    ResourceScan scan;
    fz_context *ctx = pdf_context();
    pdf_page *pdfpage = pdf_page_from_fz_page(ctx, page.fz());
    if (!pdfpage)
        return scan;
    pdf_obj *rsrc = nullptr;
    pdf_call(ctx, [&] { rsrc = pdf_page_resources(ctx, pdfpage); });
    std::set<int> visited;
    scan_resources(ctx, rsrc, scan, visited, 0);
    return scan;
}

// MD5 of the samples a compressed image decodes to, read in pieces, after its size
// and sample layout; for images too large to decode whole. False when it cannot be read.
bool streamed_digest(fz_context *ctx, fz_image *image, Digest &digest)
{
    fz_compressed_buffer *buffer = nullptr;
    pdf_call(ctx, [&] { buffer = fz_compressed_image_buffer(ctx, image); });
    if (!buffer)
        return false;
    fz_md5 md5;
    fz_md5_init(&md5);
    // The shape goes in first because the samples alone do not tell it: 200 by 100 and 100 by 200
    // images of one flat colour could otherwise hash alike. Such a digest is comparable only with
    // others made here; images of equal size meet this under one cap.
    for (const int v : {image->w, image->h, int(image->n), int(image->bpc), int(buffer->params.type)})
        fz_md5_update_int64(&md5, v);
    fz_stream *stm = nullptr;
    bool ok = true;
    fz_md5 *state = &md5;
    fz_var(stm);
    fz_try(ctx)
    {
        int l2factor = 0;
        stm = fz_open_image_decomp_stream_from_buffer(ctx, buffer, &l2factor);
        unsigned char chunk[64 * 1024];
        for (std::size_t n; (n = fz_read(ctx, stm, chunk, sizeof chunk)) > 0;)
            fz_md5_update(state, chunk, n);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx)
    {
        ok = false;
    }
    // After a failure the digest is left untouched, so a hash of partial data does not get out.
    if (ok)
        fz_md5_final(&md5, digest.data());
    return ok;
}

// The bytes an image decodes to, and its compressed bytes (0 when it keeps none).
struct ImageSizes
{
    double decoded = 0;
    std::size_t compressed = 0;
    const unsigned char *data = nullptr;
};

ImageSizes image_sizes(fz_context *ctx, fz_image *image)
{
    ImageSizes s;
    s.decoded = double(image->w) * image->h * image->n * std::max(1, int(image->bpc)) / 8.0;
    fz_compressed_buffer *buffer = nullptr;
    pdf_call(ctx, [&] { buffer = fz_compressed_image_buffer(ctx, image); });
    if (buffer && buffer->buffer) {
        unsigned char *data = nullptr;
        s.compressed = fz_buffer_storage(ctx, buffer->buffer, &data);
        s.data = data;
    }
    return s;
}

// MD5 of the compressed bytes with the size, layout and filter: for an image that
// decodes to far more than it holds, whose pixels would take out of proportion long
// to read. Never equal to a digest of decoded samples (tagged).
bool compressed_digest(fz_context *ctx, fz_image *image, const ImageSizes &sizes, Digest &digest)
{
    fz_compressed_buffer *buffer = nullptr;
    pdf_call(ctx, [&] { buffer = fz_compressed_image_buffer(ctx, image); });
    if (!buffer || !sizes.data)
        return false;
    fz_md5 md5;
    fz_md5_init(&md5);
    for (const int v : {-1, image->w, image->h, int(image->n), int(image->bpc), int(buffer->params.type)})
        fz_md5_update_int64(&md5, v);
    fz_md5_update(&md5, sizes.data, sizes.compressed);
    fz_md5_final(&md5, digest.data());
    return true;
}

// MD5 of the decoded pixels, streamed for images above cap pixels, of the compressed
// bytes past image_decode_budget; false when the image cannot be decoded.
bool image_digest(fz_context *ctx, fz_image *image, Digest &digest, long long cap)
{
    if (!image)
        return false;
    try {
        const ImageSizes sizes = image_sizes(ctx, image);
        if (sizes.data && sizes.decoded > image_decode_budget(sizes.compressed))
            return compressed_digest(ctx, image, sizes, digest);
    } catch (const PdfError &) {
        return false;
    }
    if (static_cast<long long>(image->w) * image->h > cap) {
        try {
            return streamed_digest(ctx, image, digest);
        } catch (const PdfError &) {
            return false;
        }
    }
    fz_pixmap *pix = nullptr;
    bool ok = true;
    unsigned char *out = digest.data();
    fz_var(pix);
    fz_try(ctx)
    {
        pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        fz_md5_pixmap(ctx, pix, out);
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx)
    {
        ok = false;
    }
    return ok;
}

// A page image object, loaded, and the digest of its pixels.
struct Known
{
    int xref;
    // Owned reference, dropped by placements_of; null when loading failed or the document is not a
    // PDF.
    fz_image *image;
    bool has_digest;
    Digest digest;
};

// Digests the loaded images not yet in the cache, several at once: decoding reads only
// the image's own compressed bytes, each thread through its own context. The cache
// gains every new digest.
void digest_known(std::vector<Known> &known, ImageDigests *cache, long long cap)
{
    std::vector<Known *> todo;
    std::vector<std::pair<Known *, const Known *>> twins; // an object listed under two names
    for (Known &k : known) {
        if (!k.image)
            continue;
        const auto twin = std::find_if(todo.begin(), todo.end(),
                                       [&](const Known *t) { return t->image == k.image; });
        if (twin != todo.end()) {
            twins.emplace_back(&k, *twin);
            continue;
        }
        if (cache) {
            const auto it = cache->by_xref.find(k.xref);
            if (it != cache->by_xref.end()) {
                k.has_digest = it->second.has_value();
                if (k.has_digest)
                    k.digest = *it->second;
                continue;
            }
        }
        todo.push_back(&k);
    }
    auto digest_one = [cap](Known &k) {
        try {
            k.has_digest = image_digest(pdf_context(), k.image, k.digest, cap);
        } catch (...) {
            k.has_digest = false;
        }
    };
    parallel_for(todo.size(), default_threads(), [&](std::size_t i) { digest_one(*todo[i]); });
    for (auto &[k, twin] : twins) {
        k->has_digest = twin->has_digest;
        k->digest = twin->digest;
    }
    if (cache)
        for (const Known *k : todo)
            cache->by_xref[k->xref] = k->has_digest ? std::optional<Digest>(k->digest) : std::nullopt;
}

} // namespace

std::vector<PageImage> list_page_images(const PdfPage &page)
{
    PdfDocument::Lock guard = page.document().lock();
    return scan_page(page).images;
}

std::vector<PageForm> list_page_forms(const PdfPage &page)
{
    // Held to the end because scan.forms points to borrowed objects of the document.
    PdfDocument::Lock guard = page.document().lock();
    fz_context *ctx = pdf_context();
    ResourceScan scan = scan_page(page);
    std::vector<PageForm> forms;
    if (scan.forms.empty())
        return forms;
    // Not null here: scan_page finds forms only on a PDF page.
    pdf_page *pdfpage = pdf_page_from_fz_page(ctx, page.fz());
    fz_matrix page_ctm = fz_identity;
    pdf_call(ctx, [&] { pdf_page_transform(ctx, pdfpage, nullptr, &page_ctm); });
    for (const auto &[num, obj] : scan.forms) {
        PageForm form;
        form.xref = num;
        int has_box = 0;
        fz_rect r{};
        pdf_obj *form_obj = obj;
        pdf_call(ctx, [&] {
            pdf_obj *bbox = pdf_dict_get(ctx, form_obj, PDF_NAME(BBox));
            has_box = pdf_is_array(ctx, bbox);
            if (has_box) {
                const fz_matrix m = pdf_dict_get_matrix(ctx, form_obj, PDF_NAME(Matrix));
                // First /Matrix, then the page transform. On an unrotated page 100 high with its
                // origin at zero, the box 0 0 10 20 under a matrix that scales by 2 and shifts by
                // 5 becomes 5 5 25 45, then 5 55 25 95 with y pointing down. Where the content
                // places the form is not considered.
                r = fz_transform_rect(fz_transform_rect(pdf_to_rect(ctx, bbox), m), page_ctm);
            }
        });
        if (has_box)
            form.bbox = Rect{r.x0, r.y0, r.x1, r.y1};
        forms.push_back(form);
    }
    return forms;
}

namespace {

// The structured-text device turns each shading into an image of the shading's box
// within the clip; a hostile box asks for gigabytes. Its own function is kept and
// called for shadings whose image stays within max_shade_image_pixels.
constexpr double max_shade_image_pixels = 64.0 * 1024 * 1024;
using FillShade = void (*)(fz_context *, fz_device *, fz_shade *, fz_matrix, float, fz_color_params);
std::atomic<FillShade> stext_fill_shade{nullptr};

void bounded_fill_shade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm, float alpha,
                        fz_color_params color_params)
{
    const fz_rect box = fz_intersect_rect(fz_bound_shade(ctx, shade, ctm), fz_device_current_scissor(ctx, dev));
    const double area = fz_is_empty_rect(box) ? 0.0 : (double(box.x1) - box.x0) * (double(box.y1) - box.y0);
    const FillShade fill = stext_fill_shade.load();
    if (fill && area <= max_shade_image_pixels)
        fill(ctx, dev, shade, ctm, alpha, color_params);
}

void bound_shade_images(fz_device *dev)
{
    if (dev->fill_shade && dev->fill_shade != bounded_fill_shade) {
        stext_fill_shade.store(dev->fill_shade);
        dev->fill_shade = bounded_fill_shade;
    }
}

std::vector<ImagePlacement> placements_of(const PdfPage &page, const std::vector<PageImage> &page_images,
                                          long long digest_cap, fz_display_list *list, ImageDigests *digests)
{
    PdfDocument::Lock guard = page.document().lock();
    fz_context *ctx = pdf_context();
    pdf_document *pdf = page.document().pdf_doc();

    // digests of the page's image objects, and their loaded images for a quick tie
    std::vector<Known> known;
    known.reserve(page_images.size());
    auto drop_known = [&] {
        for (Known &k : known)
            fz_drop_image(ctx, k.image);
    };
    try {
        for (const PageImage &pi : page_images) {
            Known k{pi.xref, nullptr, false, {}};
            if (pdf) {
                fz_image *image = nullptr;
                const int xref = pi.xref;
                fz_var(image);
                fz_try(ctx)
                {
                    pdf_obj *ref = pdf_new_indirect(ctx, pdf, xref, 0);
                    fz_try(ctx)
                    {
                        image = pdf_load_image(ctx, pdf, ref);
                    }
                    fz_always(ctx)
                    {
                        pdf_drop_obj(ctx, ref);
                    }
                    fz_catch(ctx)
                    {
                        fz_rethrow(ctx);
                    }
                }
                fz_catch(ctx)
                {
                    image = nullptr;
                }
                k.image = image;
            }
            known.push_back(k);
        }
        digest_known(known, digests, digest_cap);
    } catch (...) {
        drop_known();
        throw;
    }

    fz_stext_page *stext = nullptr;
    fz_device *dev = nullptr;
    fz_page *fzpage = page.fz();
    fz_var(stext);
    fz_var(dev);
    fz_try(ctx)
    {
        fz_stext_options options{};
        options.flags = FZ_STEXT_PRESERVE_IMAGES;
        stext = fz_new_stext_page(ctx, list ? fz_bound_display_list(ctx, list) : fz_bound_page(ctx, fzpage));
        dev = fz_new_stext_device(ctx, stext, &options);
        bound_shade_images(dev);
        if (list)
            fz_run_display_list(ctx, list, dev, fz_identity, fz_infinite_rect, nullptr);
        else
            fz_run_page(ctx, fzpage, dev, fz_identity, nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx)
    {
        fz_drop_stext_page(ctx, stext);
        drop_known();
        throw_caught_error(ctx);
    }

    std::vector<ImagePlacement> placements;
    try {
        for (fz_stext_block *block = stext->first_block; block; block = block->next) {
            if (block->type != FZ_STEXT_BLOCK_IMAGE)
                continue;
            fz_image *image = block->u.i.image;
            ImagePlacement p;
            p.bbox = {block->bbox.x0, block->bbox.y0, block->bbox.x1, block->bbox.y1};
            p.width = image ? image->w : 0;
            p.height = image ? image->h : 0;
            // the same loaded object first, then any image with the same pixels
            int same_object = 0;
            Digest digest{};
            bool has = false;
            for (const Known &k : known)
                if (k.image && k.image == image) {
                    same_object = k.xref;
                    if (k.has_digest) {
                        digest = k.digest;
                        has = true;
                    }
                }
            if (!has && !same_object)
                has = image_digest(ctx, image, digest, digest_cap);
            int same_digest = 0;
            for (const Known &k : known) {
                const bool same = (k.image && k.image == image) || (has && k.has_digest && k.digest == digest);
                if (!same)
                    continue;
                if (std::find(p.same_pixels.begin(), p.same_pixels.end(), k.xref) == p.same_pixels.end())
                    p.same_pixels.push_back(k.xref);
                if (has && k.has_digest && k.digest == digest)
                    same_digest = k.xref; // the last one with that digest
            }
            p.xref = same_object ? same_object : same_digest;
            placements.push_back(p);
        }
    } catch (...) {
        fz_drop_stext_page(ctx, stext);
        drop_known();
        throw;
    }
    fz_drop_stext_page(ctx, stext);
    drop_known();
    return placements;
}

} // namespace

std::vector<ImagePlacement> list_image_placements(const PdfPage &page,
                                                  const std::vector<PageImage> &page_images,
                                                  long long digest_cap, const PageRecording *recording,
                                                  ImageDigests *digests)
{
    return placements_of(page, page_images, digest_cap, recording ? recording->list() : nullptr, digests);
}

} // namespace zentile
