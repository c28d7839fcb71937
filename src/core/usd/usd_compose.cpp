#include "core/usd/usd_compose.h"

#include "core/usd/usd_error.h"
#include "core/usd/usda_reader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace zentile {

namespace {

constexpr int kMaxArcDepth = 64;
constexpr int kMaxSublayerDepth = 32;
constexpr std::size_t kMaxLayers = 256;
// The work of a composition, in units of one value element: every site of a prim
// index, every composed prim and property, and every value element copied. A file
// whose arcs multiply (a prim pulling in the next twice over, level after level)
// reaches the budget long before the memory: it grows with the bytes of the layers
// read, over a fixed allowance.
constexpr std::size_t kFixedBudget = std::size_t(1) << 21;
constexpr std::size_t kBudgetPerByte = 16;
constexpr std::size_t kSpecUnits = 16; // a site, prim or property

std::size_t value_units(const UsdValue &v)
{
    std::size_t n = 1 + v.floats.size() + v.doubles.size() + v.ints.size() + v.int64s.size() +
                    v.text.size() / 16 + v.target.size() / 16;
    for (const UsdValue &i : v.items)
        n += value_units(i);
    for (const UsdDictEntry &e : v.entries)
        n += value_units(e.value);
    for (const UsdTimeSample &t : v.samples)
        n += value_units(t.value);
    return n;
}

bool is_arc_key(const std::string &k)
{
    return k == "references" || k == "payload" || k == "variantSets" || k == "inherits" || k == "specializes";
}

struct Layer
{
    UsdStagePtr stage;
    QString path;
};
using Stack = std::vector<const Layer *>; // strongest first

// One prim spec (or variant body) of a layer contributing to a composed prim.
struct Opinion
{
    const UsdPrim *prim;
    const UsdMetadata *md;
    const Layer *layer;
};

// The opinions of one layer stack at one path, strongest first.
struct Site
{
    const Stack *stack;
    std::string key; // identifies (stack, path) for cycle checks
    std::vector<Opinion> ops;
    // Paths authored under map_from read as under map_to (the arc's target and the
    // composed prim that pulls it in); both empty when the site maps nothing.
    std::string map_from, map_to;
};

struct Item
{
    UsdValue value;
    const Layer *layer; // the layer that authored it
};

bool same_item(const UsdValue &a, const UsdValue &b)
{
    return a.kind == b.kind && a.text == b.text && a.target == b.target;
}

std::vector<UsdValue> items_of(const UsdValue &v)
{
    if (v.kind == UsdValueKind::List)
        return v.items;
    if (v.is_empty() || v.is_blocked())
        return {};
    return {v};
}

// The list-op statements of key over the opinions, composed weakest to strongest.
std::vector<Item> compose_list(const std::vector<Opinion> &ops, const std::string &key)
{
    std::vector<Item> list;
    auto remove = [&](const UsdValue &v) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const Item &i) { return same_item(i.value, v); }),
                   list.end());
    };
    for (auto op = ops.rbegin(); op != ops.rend(); ++op) {
        for (const UsdMetadatum &m : *op->md) {
            if (m.key != key)
                continue;
            const std::vector<UsdValue> items = items_of(m.value);
            if (m.list_op.empty()) {
                list.clear();
                for (const UsdValue &v : items)
                    list.push_back({v, op->layer});
            } else if (m.list_op == "delete") {
                for (const UsdValue &v : items)
                    remove(v);
            } else if (m.list_op == "add") {
                for (const UsdValue &v : items)
                    if (std::none_of(list.begin(), list.end(),
                                     [&](const Item &i) { return same_item(i.value, v); }))
                        list.push_back({v, op->layer});
            } else if (m.list_op == "prepend") {
                for (auto v = items.rbegin(); v != items.rend(); ++v) {
                    remove(*v);
                    list.insert(list.begin(), {*v, op->layer});
                }
            } else if (m.list_op == "append") {
                for (const UsdValue &v : items) {
                    remove(v);
                    list.push_back({v, op->layer});
                }
            }
        }
    }
    return list;
}

class Composer
{
public:
    Composer(const UsdaReadOptions &options, std::vector<std::string> &errors, const QString &root)
        : _options(options), _errors(errors), _root(root)
    {}

    const Stack *stack_for(const QString &path, UsdStagePtr preloaded)
    {
        if (preloaded)
            _bytes += static_cast<std::size_t>(std::max<qint64>(QFileInfo(path).size(), 0));
        const QString key = QFileInfo(path).absoluteFilePath();
        const auto it = _stacks.find(key);
        if (it != _stacks.end())
            return it->second.get();
        const Layer *root = layer(key, std::move(preloaded));
        if (!root) {
            _stacks[key] = nullptr;
            return nullptr;
        }
        auto stack = std::make_unique<Stack>();
        std::set<QString> seen;
        add_to_stack(root, *stack, seen, 0);
        return (_stacks[key] = std::move(stack)).get();
    }

    void compose(const Stack &root, UsdStage &out)
    {
        Site site{&root, key_of(&root, "/"), {}, {}, {}};
        for (const Layer *l : root)
            site.ops.push_back({&l->stage->pseudo_root(), &l->stage->pseudo_root().metadata(), l});
        compose_children(out.pseudo_root(), {site}, 1);
    }

private:
    void report(const QString &where, const std::string &what)
    {
        _errors.push_back(where.toStdString() + ": " + what);
    }

    // Counts n units of work; throws UsdError once the composition exceeds its budget.
    void charge(std::size_t n)
    {
        _units += n;
        const std::size_t budget = kFixedBudget + kBudgetPerByte * _bytes;
        if (_units > budget)
            throw UsdError(_root.toStdString() + ": composition stopped: more than " + std::to_string(budget) +
                           " units of composed prims and values for the " + std::to_string(_bytes) +
                           " bytes of its layers (references or payloads that multiply what they pull in)");
    }

    static std::string key_of(const Stack *s, const std::string &path)
    {
        return std::to_string(reinterpret_cast<std::uintptr_t>(s)) + path;
    }

    const Layer *layer(const QString &path, UsdStagePtr preloaded)
    {
        const auto it = _layers.find(path);
        if (it != _layers.end())
            return it->second.get();
        if (_layers.size() >= kMaxLayers) {
            report(path, "not opened: more than " + std::to_string(kMaxLayers) + " layers");
            return nullptr;
        }
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (!preloaded && suffix != QLatin1String("usd") && suffix != QLatin1String("usda") &&
            suffix != QLatin1String("usdc")) {
            report(path, "not opened: not a USD layer file");
            _layers[path] = nullptr;
            return nullptr;
        }
        if (!preloaded) {
            if (!QFileInfo(path).isFile()) {
                report(path, "referenced file is missing");
                _layers[path] = nullptr;
                return nullptr;
            }
            try {
                _bytes += static_cast<std::size_t>(std::max<qint64>(QFileInfo(path).size(), 0));
                preloaded = UsdStage::open_layer(path, _options);
            } catch (const UsdError &e) {
                _errors.push_back(e.what());
                _layers[path] = nullptr;
                return nullptr;
            }
        }
        auto l = std::make_unique<Layer>(Layer{std::move(preloaded), path});
        return (_layers[path] = std::move(l)).get();
    }

    // An asset path relative to the authoring layer; empty when refused.
    QString resolve(const std::string &asset, const Layer *from)
    {
        const QString a = QString::fromStdString(asset);
        if (a.contains(QLatin1String("://")) || a.startsWith(QLatin1String("/dev/")) ||
            a.startsWith(QLatin1String("/proc/"))) {
            report(from->path, "asset path \"" + asset + "\" refused");
            return {};
        }
        if (QDir::isAbsolutePath(a))
            return QDir::cleanPath(a);
        return QDir::cleanPath(QFileInfo(from->path).absoluteDir().filePath(a));
    }

    void add_to_stack(const Layer *l, Stack &stack, std::set<QString> &seen, int depth)
    {
        stack.push_back(l);
        seen.insert(l->path);
        const UsdMetadatum *subs = find_metadatum(l->stage->layer_metadata(), "subLayers");
        if (!subs)
            return;
        for (const UsdValue &s : items_of(subs->value)) {
            const QString p = resolve(s.text, l);
            if (p.isEmpty())
                continue;
            if (seen.count(p)) {
                report(l->path, "sublayer " + p.toStdString() + " repeats or forms a cycle, skipped");
                continue;
            }
            if (depth >= kMaxSublayerDepth) {
                report(l->path, "sublayers nested too deep");
                continue;
            }
            if (const Layer *sub = layer(p, nullptr))
                add_to_stack(sub, stack, seen, depth + 1);
        }
    }

    // The site a reference or payload item points at; ops empty when unresolved.
    Site target(const Site &from, const Item &item)
    {
        const UsdValue &v = item.value;
        std::string asset = v.kind == UsdValueKind::Path ? std::string() : v.text;
        std::string prim = v.kind == UsdValueKind::Path        ? v.text
                           : v.kind == UsdValueKind::Reference ? v.target
                                                               : std::string();
        const Stack *stack = from.stack;
        if (!asset.empty()) {
            const QString p = resolve(asset, item.layer);
            stack = p.isEmpty() ? nullptr : stack_for(p, nullptr);
        }
        if (!stack || stack->empty())
            return {};
        if (prim.empty()) {
            const UsdMetadatum *dp = find_metadatum(stack->front()->stage->layer_metadata(), "defaultPrim");
            if (!dp || dp->value.as_text().empty()) {
                report(stack->front()->path, "no defaultPrim for a reference without a prim path");
                return {};
            }
            prim = dp->value.as_text();
            if (prim[0] != '/')
                prim = "/" + prim;
        }
        Site s{stack, key_of(stack, prim), {}, prim, _composing};
        for (const Layer *l : *stack)
            if (const UsdPrim *p = l->stage->get_prim_at_path(prim))
                s.ops.push_back({p, &p->metadata(), l});
        if (s.ops.empty())
            report(stack->front()->path, "reference target " + prim + " not found");
        return s;
    }

    // Inherits and specializes: the class prim in the site's own layer stack.
    Site class_site(const Site &from, const Item &item)
    {
        const std::string &p = item.value.kind == UsdValueKind::Path ? item.value.text : item.value.target;
        Site s{from.stack, key_of(from.stack, p), {}, p, _composing};
        for (const Layer *l : *from.stack)
            if (const UsdPrim *prim = l->stage->get_prim_at_path(p))
                s.ops.push_back({prim, &prim->metadata(), l});
        return s;
    }

    void expand(const Site &site, std::vector<Site> &out, std::vector<std::string> &chain, int depth)
    {
        charge(kSpecUnits * (1 + site.ops.size()));
        out.push_back(site);
        for (const char *key : {"inherits", "references", "payload", "specializes"}) {
            const bool is_class = key[0] == 'i' || key[0] == 's';
            for (const Item &item : compose_list(site.ops, key)) {
                Site t = is_class ? class_site(site, item) : target(site, item);
                if (t.ops.empty())
                    continue;
                if (std::find(chain.begin(), chain.end(), t.key) != chain.end() || depth >= kMaxArcDepth) {
                    report(item.layer->path,
                           "reference cycle through " + t.key.substr(t.key.find('/')) + ", not followed");
                    continue;
                }
                chain.push_back(t.key);
                expand(t, out, chain, depth + 1);
                chain.pop_back();
            }
        }
    }

    std::vector<Site> index(const std::vector<Site> &initial)
    {
        std::vector<Site> out;
        for (const Site &s : initial) {
            std::vector<std::string> chain{s.key};
            expand(s, out, chain, 0);
        }
        std::map<std::string, std::string> chosen;
        for (std::size_t i = 0; i < out.size() && out.size() < 4096; ++i) {
            std::vector<std::string> sets;
            for (const Item &it : compose_list(out[i].ops, "variantSets"))
                sets.push_back(it.value.text);
            for (const Opinion &op : out[i].ops)
                for (const UsdVariantSet &vs : op.prim->variant_sets())
                    if (std::find(sets.begin(), sets.end(), vs.name) == sets.end())
                        sets.push_back(vs.name);
            std::size_t at = i + 1;
            for (const std::string &set : sets) {
                if (!chosen.count(set))
                    chosen[set] = selection(set, out);
                const std::string &sel = chosen[set];
                if (sel.empty())
                    continue;
                Site v{
                    out[i].stack, out[i].key + "{" + set + "=" + sel + "}", {}, out[i].map_from, out[i].map_to};
                for (const Opinion &op : out[i].ops)
                    for (const UsdVariantSet &vs : op.prim->variant_sets())
                        if (vs.name == set)
                            for (const UsdVariant &var : vs.variants)
                                if (var.name == sel)
                                    v.ops.push_back({var.body.get(), &var.metadata, op.layer});
                if (v.ops.empty() ||
                    std::any_of(out.begin(), out.end(), [&](const Site &s) { return s.key == v.key; }))
                    continue;
                std::vector<Site> sub;
                std::vector<std::string> chain{v.key};
                expand(v, sub, chain, 0);
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), sub.begin(), sub.end());
                at += sub.size();
            }
        }
        return out;
    }

    static std::string selection(const std::string &set, const std::vector<Site> &sites)
    {
        for (const Site &s : sites)
            for (const Opinion &op : s.ops)
                for (const UsdMetadatum &m : *op.md)
                    if (m.key == "variants")
                        if (const UsdValue *v = m.value.find(set))
                            return v->as_text();
        return {};
    }

    void compose_children(UsdPrim &out, const std::vector<Site> &sites, int depth)
    {
        std::vector<std::string> names;
        for (auto s = sites.rbegin(); s != sites.rend(); ++s)
            for (auto op = s->ops.rbegin(); op != s->ops.rend(); ++op)
                for (const auto &c : op->prim->children())
                    if (std::find(names.begin(), names.end(), c->name()) == names.end())
                        names.push_back(c->name());
        for (const std::string &name : names) {
            std::vector<Site> child_sites;
            for (const Site &s : sites) {
                Site c{s.stack, s.key + "/" + name, {}, s.map_from, s.map_to};
                for (const Opinion &op : s.ops)
                    if (const UsdPrim *p = op.prim->child(name))
                        c.ops.push_back({p, &p->metadata(), op.layer});
                if (!c.ops.empty() && std::none_of(child_sites.begin(), child_sites.end(),
                                                   [&](const Site &x) { return x.key == c.key; }))
                    child_sites.push_back(std::move(c));
            }
            if (depth > _options.max_depth || ++_prims > _options.max_generic_values) {
                _errors.push_back(out.path() + "/" + name + ": composed namespace too deep or too large, cut");
                return;
            }
            _composing = (out.path() == "/" ? std::string() : out.path()) + "/" + name;
            compose_prim(out, name, index(child_sites), depth);
        }
    }

    void compose_prim(UsdPrim &parent, const std::string &name, const std::vector<Site> &idx, int depth)
    {
        UsdSpecifier spec = UsdSpecifier::Over;
        std::string type;
        for (const Site &s : idx)
            for (const Opinion &op : s.ops) {
                if (spec == UsdSpecifier::Over && op.prim->specifier() != UsdSpecifier::Over)
                    spec = op.prim->specifier();
                if (type.empty())
                    type = op.prim->type_name();
            }
        charge(kSpecUnits);
        UsdPrim &prim = parent.add_child(name, spec, type);
        std::set<std::string> taken;
        for (const Site &s : idx) {
            for (const Opinion &op : s.ops) {
                std::set<std::string> here;
                for (const UsdMetadatum &m : *op.md) {
                    if (taken.count(m.key))
                        continue;
                    charge(value_units(m.value));
                    prim.metadata().push_back(m);
                    here.insert(m.key);
                }
                taken.insert(here.begin(), here.end());
                merge_properties(prim, *op.prim, s);
            }
        }
        compose_children(prim, idx, depth + 1);
    }

    // Paths authored at site_path (targets, connections) as seen from the composed prim.
    static void map_paths(UsdValue &v, const Site &site)
    {
        if (site.map_from.empty() || site.map_from == site.map_to)
            return;
        if (v.kind == UsdValueKind::List) {
            for (UsdValue &i : v.items)
                map_paths(i, site);
            return;
        }
        if (v.kind != UsdValueKind::Path || v.text.compare(0, site.map_from.size(), site.map_from) != 0)
            return;
        const std::string rest = v.text.substr(site.map_from.size());
        if (rest.empty() || rest[0] == '/' || rest[0] == '.')
            v.text = site.map_to + rest;
    }

    void merge_properties(UsdPrim &prim, const UsdPrim &from, const Site &site)
    {
        for (const UsdAttribute &a : from.attributes()) {
            UsdAttribute *o = prim.find_attribute(a.name);
            std::size_t units = kSpecUnits + value_units(a.connections);
            if (!o)
                for (const UsdMetadatum &m : a.metadata)
                    units += value_units(m.value);
            if (!o || (o->default_value.is_empty() && o->time_samples.empty())) {
                units += value_units(a.default_value);
                for (const UsdTimeSample &t : a.time_samples)
                    units += value_units(t.value);
            }
            charge(units);
            if (!o) {
                o = &prim.create_attribute(a.name, a.type_name);
                o->custom = a.custom;
                o->variability = a.variability;
                o->metadata = a.metadata;
            } else {
                for (const UsdMetadatum &m : a.metadata)
                    if (!find_metadatum(o->metadata, m.key))
                        o->metadata.push_back(m);
            }
            if (o->default_value.is_empty() && o->time_samples.empty())
                o->default_value = a.default_value;
            if (o->time_samples.empty() && o->default_value.is_empty())
                o->time_samples = a.time_samples;
            if (o->connections.is_empty()) {
                o->connection_list_op = a.connection_list_op;
                o->connections = a.connections;
                map_paths(o->connections, site);
            }
        }
        for (const UsdRelationship &r : from.relationships())
            if (!prim.find_relationship(r.name)) {
                charge(kSpecUnits + value_units(r.targets));
                UsdRelationship &o = prim.create_relationship(r.name);
                o = r;
                map_paths(o.targets, site);
            }
    }

    UsdaReadOptions _options;
    std::vector<std::string> &_errors;
    std::map<QString, std::unique_ptr<Layer>> _layers;
    std::map<QString, std::unique_ptr<Stack>> _stacks;
    std::size_t _prims = 0;
    std::size_t _bytes = 0; // of the layers read
    std::size_t _units = 0; // of work charged
    QString _root;
    std::string _composing; // the composed prim whose index is being built
};

bool prim_has_arcs(const UsdPrim &p)
{
    if (!p.variant_sets().empty())
        return true;
    for (const UsdMetadatum &m : p.metadata())
        if (is_arc_key(m.key))
            return true;
    return false;
}

} // namespace

bool has_composition_arcs(const UsdStage &layer)
{
    if (find_metadatum(layer.layer_metadata(), "subLayers"))
        return true;
    for (const UsdPrim *p : layer.traverse_all())
        if (prim_has_arcs(*p))
            return true;
    return false;
}

UsdStagePtr compose_stage(UsdStagePtr root, const QString &root_path, const UsdaReadOptions &options)
{
    auto out = std::make_shared<UsdStage>();
    out->layer_metadata() = root->layer_metadata();
    out->root_prim_order = root->root_prim_order;
    out->set_root_layer_path(root_path);
    Composer c(options, out->composition_errors, root_path);
    const Stack *stack = c.stack_for(root_path, std::move(root));
    if (!stack)
        throw UsdError(root_path.toStdString() + ": cannot compose the layer");
    c.compose(*stack, *out);
    return out;
}

} // namespace zentile
