#include "core/pdf/pdf_layers.h"

#include "core/pdf/pdf_call.h"
#include "core/pdf/pdf_document.h"
#include "core/util/log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zentile {

namespace {

constexpr int max_order_depth = 64;
// Entries of the layer lists walked, shared arrays counted once per path.
constexpr long long max_order_visits = 100000;

std::string text_string(fz_context *ctx, pdf_obj *obj)
{
    const char *s = nullptr;
    pdf_call(ctx, [&] { s = pdf_to_text_string(ctx, obj); });
    return s ? s : "";
}

struct OrderWalk
{
    fz_context *ctx;
    pdf_document *pdf;
    pdf_obj *ocgs;
    pdf_obj *locked;
    pdf_obj *rbgroups;
    int known;                    // groups MuPDF knows
    std::vector<pdf_obj *> stack; // arrays being walked, against cycles
    std::vector<LayerUiEntry> entries;
};

int group_index(OrderWalk &w, pdf_obj *ref)
{
    int n = 0;
    fz_context *ctx = w.ctx;
    pdf_call(ctx, [&] { n = pdf_array_len(ctx, w.ocgs); });
    for (int i = 0; i < n; ++i) {
        int same = 0;
        pdf_call(ctx, [&] { same = !pdf_objcmp_resolve(ctx, pdf_array_get(ctx, w.ocgs, i), ref); });
        if (same)
            return i;
    }
    return -1;
}

bool in_radio_group(OrderWalk &w, pdf_obj *ref)
{
    fz_context *ctx = w.ctx;
    int found = 0;
    pdf_call(ctx, [&] {
        const int groups = pdf_array_len(ctx, w.rbgroups);
        for (int g = 0; g < groups && !found; ++g)
            if (pdf_array_contains(ctx, pdf_array_get(ctx, w.rbgroups, g), ref))
                found = 1;
    });
    return found != 0;
}

void walk_order(OrderWalk &w, pdf_obj *order, int depth)
{
    fz_context *ctx = w.ctx;
    if (depth > max_order_depth)
        return;
    pdf_obj *resolved = nullptr;
    pdf_call(ctx, [&] { resolved = pdf_resolve_indirect(ctx, order); });
    for (pdf_obj *open : w.stack)
        if (open == resolved)
            return; // an array inside itself
    w.stack.push_back(resolved);
    int n = 0;
    pdf_call(ctx, [&] { n = pdf_array_len(ctx, order); });
    for (int i = 0; i < n; ++i) {
        pdf_obj *o = nullptr;
        int is_array = 0, is_string = 0;
        pdf_call(ctx, [&] {
            o = pdf_array_get(ctx, order, i);
            is_array = pdf_is_array(ctx, o);
            is_string = pdf_is_string(ctx, o);
        });
        if (is_array) {
            walk_order(w, o, depth + 1);
            continue;
        }
        LayerUiEntry entry;
        entry.depth = depth;
        if (is_string) {
            entry.is_label = true;
            entry.locked = true;
            entry.text = text_string(ctx, o);
        } else {
            const int index = group_index(w, o);
            if (index < 0 || index >= w.known)
                continue; // a reference to no listed group
            entry.ocg = index;
            pdf_obj *name = nullptr;
            int on = 0, locked = 0;
            pdf_call(ctx, [&] {
                name = pdf_dict_get(ctx, o, PDF_NAME(Name));
                on = pdf_layer_is_enabled(ctx, w.pdf, index);
                locked = pdf_array_contains(ctx, w.locked, o);
            });
            entry.text = text_string(ctx, name);
            entry.on = on != 0;
            entry.locked = locked != 0;
            entry.radio = in_radio_group(w, o);
        }
        entry.number = static_cast<int>(w.entries.size());
        w.entries.push_back(std::move(entry));
    }
    w.stack.pop_back();
}

// One /Order array walked with a stack of our own: nesting (cycles on the path
// skipped, as MuPDF skips them) and the entries met, which MuPDF's own walk counts
// again for every path that reaches a shared array.
void check_order_nesting(fz_context *ctx, pdf_obj *order, long long &visits)
{
    struct Open
    {
        pdf_obj *array; // resolved
        int next;
        int len;
    };
    std::vector<Open> path;
    auto enter = [&](pdf_obj *array) {
        pdf_obj *resolved = nullptr;
        int len = 0;
        pdf_call(ctx, [&] {
            resolved = pdf_resolve_indirect(ctx, array);
            len = pdf_array_len(ctx, resolved);
        });
        for (const Open &o : path)
            if (o.array == resolved)
                return; // an array inside itself
        if (static_cast<int>(path.size()) >= max_order_depth)
            throw PdfError("its layer list (/OCProperties /Order) nests deeper than " +
                           std::to_string(max_order_depth) + " levels");
        path.push_back({resolved, 0, len});
    };
    enter(order);
    while (!path.empty()) {
        Open &top = path.back();
        if (top.next >= top.len) {
            path.pop_back();
            continue;
        }
        if (++visits > max_order_visits)
            throw PdfError("its layer list (/OCProperties /Order) has more than " +
                           std::to_string(max_order_visits) + " entries");
        pdf_obj *item = nullptr;
        int is_array = 0;
        pdf_obj *array = top.array;
        const int i = top.next++;
        pdf_call(ctx, [&] {
            item = pdf_array_get(ctx, array, i);
            is_array = pdf_is_array(ctx, item);
        });
        if (is_array)
            enter(item); // top is not used after this
    }
}

// One optional-content membership (/OCMD) followed through its /OCGs, which may name
// further memberships, as MuPDF follows them by recursion when content is drawn.
void check_membership_nesting(fz_context *ctx, pdf_obj *ocmd, long long &visits)
{
    struct Open
    {
        pdf_obj *dict; // resolved
        pdf_obj *ocgs; // a dictionary or an array
        int next;
        int len; // -1: ocgs is one dictionary
    };
    std::vector<Open> path;
    auto enter = [&](pdf_obj *obj) {
        pdf_obj *dict = nullptr, *ocgs = nullptr;
        int is_ocmd = 0, len = -1;
        pdf_call(ctx, [&] {
            dict = pdf_resolve_indirect(ctx, obj);
            is_ocmd = pdf_is_dict(ctx, dict) &&
                      pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Type)), PDF_NAME(OCMD));
            if (is_ocmd) {
                ocgs = pdf_dict_get(ctx, dict, PDF_NAME(OCGs));
                if (pdf_is_array(ctx, ocgs))
                    len = pdf_array_len(ctx, ocgs);
            }
        });
        if (!is_ocmd)
            return;
        for (const Open &o : path)
            if (o.dict == dict)
                return; // MuPDF stops at a cycle as well
        if (static_cast<int>(path.size()) >= max_order_depth)
            throw PdfError("its optional content (/OCMD /OCGs) nests deeper than " +
                           std::to_string(max_order_depth) + " levels");
        path.push_back({dict, ocgs, 0, len});
    };
    enter(ocmd);
    while (!path.empty()) {
        Open &top = path.back();
        const int count = top.len < 0 ? 1 : top.len;
        if (top.next >= count) {
            path.pop_back();
            continue;
        }
        if (++visits > max_order_visits)
            throw PdfError("its optional content (/OCMD) has more than " + std::to_string(max_order_visits) +
                           " entries");
        pdf_obj *item = top.ocgs;
        const int i = top.next++;
        if (top.len >= 0) {
            pdf_obj *array = top.ocgs;
            pdf_call(ctx, [&] { item = pdf_array_get(ctx, array, i); });
        }
        enter(item); // top is not used after this
    }
}

// The memberships page content can name: /Properties of the page's resources and of
// every form's, /OC of each XObject and annotation. Forms are entered once each.
void check_page_memberships(fz_context *ctx, pdf_obj *page, long long &visits)
{
    std::vector<pdf_obj *> resources;
    std::vector<int> seen;
    pdf_obj *first = nullptr, *annots = nullptr;
    int n_annots = 0;
    pdf_call(ctx, [&] {
        first = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
        annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        n_annots = pdf_array_len(ctx, annots);
    });
    for (int i = 0; i < n_annots; ++i) {
        pdf_obj *oc = nullptr;
        pdf_call(ctx, [&] { oc = pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(OC)); });
        if (oc)
            check_membership_nesting(ctx, oc, visits);
    }
    if (first)
        resources.push_back(first);
    while (!resources.empty()) {
        pdf_obj *rdb = resources.back();
        resources.pop_back();
        pdf_obj *props = nullptr, *xobjs = nullptr;
        int n_props = 0, n_xobjs = 0;
        pdf_call(ctx, [&] {
            props = pdf_dict_get(ctx, rdb, PDF_NAME(Properties));
            xobjs = pdf_dict_get(ctx, rdb, PDF_NAME(XObject));
            n_props = pdf_dict_len(ctx, props);
            n_xobjs = pdf_dict_len(ctx, xobjs);
        });
        for (int i = 0; i < n_props; ++i) {
            if (++visits > max_order_visits)
                throw PdfError("its optional content has more than " + std::to_string(max_order_visits) +
                               " entries");
            pdf_obj *v = nullptr;
            pdf_call(ctx, [&] { v = pdf_dict_get_val(ctx, props, i); });
            check_membership_nesting(ctx, v, visits);
        }
        for (int i = 0; i < n_xobjs; ++i) {
            if (++visits > max_order_visits)
                throw PdfError("its optional content has more than " + std::to_string(max_order_visits) +
                               " entries");
            pdf_obj *x = nullptr, *oc = nullptr, *sub = nullptr;
            int num = 0;
            pdf_call(ctx, [&] {
                x = pdf_dict_get_val(ctx, xobjs, i);
                oc = pdf_dict_get(ctx, x, PDF_NAME(OC));
                sub = pdf_dict_get(ctx, x, PDF_NAME(Resources));
                num = pdf_to_num(ctx, x);
            });
            if (oc)
                check_membership_nesting(ctx, oc, visits);
            if (sub && std::find(seen.begin(), seen.end(), num) == seen.end()) {
                seen.push_back(num);
                resources.push_back(sub);
            }
        }
    }
}

} // namespace

void check_layer_lists(const PdfDocument &doc)
{
    PdfDocument::Lock guard = doc.lock();
    fz_context *ctx = pdf_context();
    pdf_document *pdf = doc.pdf_doc();
    if (!pdf)
        return;
    pdf_obj *props = nullptr, *configs = nullptr;
    int n_configs = 0;
    pdf_call(ctx, [&] {
        props = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/OCProperties");
        configs = pdf_dict_get(ctx, props, PDF_NAME(Configs));
        n_configs = pdf_array_len(ctx, configs);
    });
    if (!props)
        return;
    long long visits = 0;
    // the default configuration and every alternative one MuPDF may select
    std::vector<pdf_obj *> orders;
    pdf_obj *default_order = nullptr;
    pdf_call(ctx, [&] { default_order = pdf_dict_getp(ctx, props, "D/Order"); });
    orders.push_back(default_order);
    for (int i = 0; i < n_configs; ++i) {
        if (++visits > max_order_visits)
            throw PdfError("its layer configurations (/OCProperties /Configs) have more than " +
                           std::to_string(max_order_visits) + " entries");
        pdf_obj *order = nullptr;
        pdf_call(ctx, [&] { order = pdf_dict_get(ctx, pdf_array_get(ctx, configs, i), PDF_NAME(Order)); });
        orders.push_back(order);
    }
    for (pdf_obj *order : orders) {
        int is_array = 0;
        pdf_call(ctx, [&] { is_array = pdf_is_array(ctx, order); });
        if (is_array)
            check_order_nesting(ctx, order, visits);
    }
    // page 0, the one page this program draws; a page that cannot be found is left
    // to the load's own check
    int pages = 0;
    pdf_call(ctx, [&] { pages = pdf_count_pages(ctx, pdf); });
    if (pages < 1)
        return;
    pdf_obj *page = nullptr;
    try {
        pdf_call(ctx, [&] { page = pdf_lookup_page_obj(ctx, pdf, 0); });
    } catch (const PdfError &) {
        return;
    }
    check_page_memberships(ctx, page, visits);
}

std::vector<LayerUiEntry> layer_ui_entries(const PdfDocument &doc)
{
    PdfDocument::Lock guard = doc.lock();
    fz_context *ctx = pdf_context();
    pdf_document *pdf = doc.pdf_doc();
    if (!pdf)
        return {};
    OrderWalk w{ctx, pdf, nullptr, nullptr, nullptr, 0, {}, {}};
    pdf_obj *order = nullptr;
    pdf_call(ctx, [&] {
        pdf_obj *props = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/OCProperties");
        pdf_obj *config = pdf_dict_get(ctx, props, PDF_NAME(D));
        w.ocgs = pdf_dict_get(ctx, props, PDF_NAME(OCGs));
        w.locked = pdf_dict_get(ctx, config, PDF_NAME(Locked));
        w.rbgroups = pdf_dict_get(ctx, config, PDF_NAME(RBGroups));
        order = pdf_dict_get(ctx, config, PDF_NAME(Order));
        w.known = pdf_count_layers(ctx, pdf);
        if (!pdf_is_array(ctx, order))
            order = nullptr;
    });
    if (!order)
        return {};
    walk_order(w, order, 0);
    return std::move(w.entries);
}

std::vector<OptionalContentGroup> optional_content_groups(const PdfDocument &doc)
{
    PdfDocument::Lock guard = doc.lock();
    fz_context *ctx = pdf_context();
    pdf_document *pdf = doc.pdf_doc();
    std::vector<OptionalContentGroup> groups;
    if (!pdf)
        return groups;
    pdf_obj *ocgs = nullptr;
    int n = 0, known = 0;
    pdf_call(ctx, [&] {
        ocgs = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/OCProperties/OCGs");
        n = pdf_array_len(ctx, ocgs);
        known = pdf_count_layers(ctx, pdf);
    });
    for (int i = 0; i < n && i < known; ++i) {
        OptionalContentGroup g;
        g.index = i;
        pdf_obj *obj = nullptr;
        int on = 0;
        pdf_call(ctx, [&] {
            obj = pdf_array_get(ctx, ocgs, i);
            g.xref = pdf_to_num(ctx, obj);
            on = pdf_layer_is_enabled(ctx, pdf, i);
        });
        pdf_obj *name = nullptr;
        pdf_call(ctx, [&] { name = pdf_dict_get(ctx, obj, PDF_NAME(Name)); });
        g.name = text_string(ctx, name);
        g.on = on != 0;
        groups.push_back(std::move(g));
    }
    return groups;
}

void set_group_enabled(const PdfDocument &doc, int index, bool on)
{
    PdfDocument::Lock guard = doc.lock();
    fz_context *ctx = pdf_context();
    pdf_document *pdf = doc.pdf_doc();
    if (!pdf)
        throw PdfError("not a PDF document");
    int count = 0;
    pdf_call(ctx, [&] { count = pdf_count_layers(ctx, pdf); });
    if (index < 0 || index >= count)
        throw PdfError("no optional-content group " + std::to_string(index));
    const int enabled = on ? 1 : 0;
    pdf_call(ctx, [&] { pdf_enable_layer(ctx, pdf, index, enabled); });
}

GroupsSwitched::GroupsSwitched(const PdfDocument &doc, const std::vector<int> &groups, bool on, std::string tag,
                               std::string what)
    : _doc(doc), _on(on), _tag(std::move(tag)), _what(std::move(what))
{
    try {
        for (int g : groups) {
            set_group_enabled(doc, g, on);
            _switched.push_back(g);
        }
    } catch (...) {
        // No destructor runs for a half-built guard: put back what was switched.
        _restore();
        throw;
    }
}

GroupsSwitched::~GroupsSwitched()
{
    _restore();
}

void GroupsSwitched::_restore() noexcept
{
    for (int i : _switched) {
        try {
            set_group_enabled(_doc, i, !_on);
        } catch (const std::exception &e) {
            log_line(_tag, _what + e.what());
        } catch (...) {
            // Leaving the layer as it is is the lesser harm than ending the process.
        }
    }
    _switched.clear();
}

namespace {

std::vector<int> hidden_groups(const std::vector<LayerUiEntry> &entries)
{
    std::vector<int> out;
    for (const LayerUiEntry &e : entries)
        if (!e.is_label && !e.on)
            out.push_back(e.ocg);
    return out;
}

} // namespace

HiddenLayersShown::HiddenLayersShown(const PdfDocument &doc, const std::vector<LayerUiEntry> &entries)
    : _switched(doc, hidden_groups(entries), true, "IMAGES:", "cannot switch a hidden layer back off: ")
{}

} // namespace zentile
