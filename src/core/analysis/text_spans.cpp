#include "core/analysis/text_spans.h"

#include "core/pdf/page_recording.h"
#include "core/pdf/pdf_call.h"
#include "core/pdf/pdf_document.h"

#include <cstring>

namespace zentile {

namespace {

enum : int {
    flag_superscript = 1,
    flag_italic = 2,
    flag_serif = 4,
    flag_mono = 8,
    flag_bold = 16,
};

std::string font_name(fz_context *ctx, fz_font *font)
{
    const char *name = fz_font_name(ctx, font);
    if (!name)
        return {};
    const char *plus = std::strchr(name, '+');
    if (plus && plus - name == 6)
        return plus + 1;
    return name;
}

int char_flags(fz_context *ctx, const fz_stext_line *line, const fz_stext_char *ch)
{
    int flags = 0;
    if (line->wmode == 0 && line->dir.x == 1 && line->dir.y == 0 &&
        ch->origin.y < line->first_char->origin.y - ch->size * 0.1f)
        flags |= flag_superscript;
    if (fz_font_is_italic(ctx, ch->font))
        flags |= flag_italic;
    if (fz_font_is_serif(ctx, ch->font))
        flags |= flag_serif;
    if (fz_font_is_monospaced(ctx, ch->font))
        flags |= flag_mono;
    if (fz_font_is_bold(ctx, ch->font))
        flags |= flag_bold;
    return flags;
}

void append_utf8(std::string &out, int c)
{
    char buf[8];
    const int n = fz_runetochar(buf, c);
    out.append(buf, static_cast<std::size_t>(n));
}

bool inside(const fz_rect &outer, const fz_rect &r)
{
    return r.x0 >= outer.x0 && r.y0 >= outer.y0 && r.x1 <= outer.x1 && r.y1 <= outer.y1;
}

// Walks a finished structured-text page; plain C++ (no MuPDF call can throw here
// except the font queries, which do not).
std::vector<TextSpan> spans_from_stext(fz_context *ctx, fz_stext_page *stext, fz_rect page_box)
{
    std::vector<TextSpan> spans;
    for (fz_stext_block *block = stext->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            bool open = false;
            TextSpan span;
            fz_rect span_box = fz_empty_rect;
            for (fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
                const fz_rect r = fz_rect_from_quad(ch->quad);
                if (!inside(page_box, r))
                    continue;
                const int flags = char_flags(ctx, line, ch);
                const std::string font = font_name(ctx, ch->font);
                if (!open || ch->size != span.size || flags != span.flags || ch->color != span.color ||
                    font != span.font) {
                    if (open) {
                        span.bbox = {span_box.x0, span_box.y0, span_box.x1, span_box.y1};
                        spans.push_back(std::move(span));
                    }
                    span = TextSpan{};
                    span.font = font;
                    span.size = ch->size;
                    span.flags = flags;
                    span.color = ch->color & 0xFFFFFF;
                    span.origin = {ch->origin.x, ch->origin.y};
                    span.dir = {line->dir.x, line->dir.y};
                    span_box = r;
                    open = true;
                }
                span_box = fz_union_rect(span_box, r);
                append_utf8(span.text, ch->c);
            }
            if (open) {
                span.bbox = {span_box.x0, span_box.y0, span_box.x1, span_box.y1};
                spans.push_back(std::move(span));
            }
        }
    }
    return spans;
}

} // namespace

std::vector<TextSpan> collect_text_spans(const PdfPage &page, const PageRecording *recording)
{
    fz_display_list *list = recording ? recording->list() : nullptr;
    PdfDocument::Lock guard = page.document().lock();
    fz_context *ctx = pdf_context();
    fz_page *fzpage = page.fz();
    fz_stext_page *stext = nullptr;
    fz_rect box{};
    pdf_call(ctx, [&] {
        fz_stext_options options{};
        options.flags = FZ_STEXT_PRESERVE_LIGATURES | FZ_STEXT_PRESERVE_WHITESPACE | FZ_STEXT_MEDIABOX_CLIP;
        box = fz_bound_page(ctx, fzpage);
        stext = list ? fz_new_stext_page_from_display_list(ctx, list, &options)
                     : fz_new_stext_page_from_page(ctx, fzpage, &options);
    });
    std::vector<TextSpan> spans;
    try {
        spans = spans_from_stext(ctx, stext, box);
    } catch (...) {
        fz_drop_stext_page(ctx, stext);
        throw;
    }
    fz_drop_stext_page(ctx, stext);
    return spans;
}

} // namespace zentile
