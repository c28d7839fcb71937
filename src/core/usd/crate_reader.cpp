#include "core/usd/crate_reader.h"

#include "core/usd/crate_layer.h"
#include "core/usd/usd_error.h"
#include "core/usd/usd_stage.h"

#include <memory>
#include <new>
#include <stdexcept>

namespace zentile {

namespace {

std::vector<std::string> names_of(const UsdValue &v)
{
    std::vector<std::string> out;
    for (const UsdValue &i : v.items)
        out.push_back(i.text);
    return out;
}

UsdValue list_value(std::vector<UsdValue> items)
{
    UsdValue v;
    v.kind = UsdValueKind::List;
    v.items = std::move(items);
    return v;
}

// The metadata statements of a list op, in the text form's order of keywords.
void add_list_op(UsdMetadata &md, const std::string &key, CrateListOp op)
{
    if (op.is_explicit || !op.explicit_items.empty())
        md.push_back({std::string(), key, list_value(std::move(op.explicit_items))});
    const std::pair<const char *, std::vector<UsdValue> *> parts[] = {{"delete", &op.deleted},
                                                                      {"add", &op.added},
                                                                      {"prepend", &op.prepended},
                                                                      {"append", &op.appended},
                                                                      {"reorder", &op.ordered}};
    for (const auto &[word, items] : parts)
        if (!items->empty())
            md.push_back({word, key, list_value(std::move(*items))});
}

// Targets or connections: the one part of the list op that is authored (a single
// item as itself, as the text form writes it).
void set_targets(CrateListOp op, std::string &list_op, UsdValue &targets)
{
    const std::pair<const char *, std::vector<UsdValue> *> parts[] = {
        {"", &op.explicit_items}, {"prepend", &op.prepended}, {"append", &op.appended},
        {"add", &op.added},       {"delete", &op.deleted},    {"reorder", &op.ordered}};
    for (const auto &[word, items] : parts) {
        if (items->empty())
            continue;
        list_op = word;
        targets = items->size() == 1 ? std::move(items->front()) : list_value(std::move(*items));
        return;
    }
    if (op.is_explicit) {
        list_op.clear();
        targets = list_value({});
    }
}

bool is_list_op_type(int t)
{
    return (t >= 32 && t <= 39) || t == 54 || t == 55;
}

const char *metadata_key(const std::string &field)
{
    if (field == "documentation")
        return "doc";
    if (field == "variantSetNames")
        return "variantSets";
    if (field == "variantSelection")
        return "variants";
    if (field == "inheritPaths")
        return "inherits";
    return nullptr;
}

class Builder
{
public:
    Builder(const CrateLayer &layer, int max_depth) : _l(layer), _max_depth(max_depth) {}

    void build(UsdStage &stage)
    {
        const CrateSpec *root = _l.spec("/");
        if (!root)
            _l.fail("no pseudo-root spec");
        std::vector<std::string> children;
        UsdValue sublayers, offsets;
        for (const CrateField &f : root->fields) {
            if (f.name == "primChildren")
                children = names_of(_l.value(f.rep));
            else if (f.name == "primOrder")
                stage.root_prim_order = _l.value(f.rep);
            else if (f.name == "subLayers")
                sublayers = _l.value(f.rep);
            else if (f.name == "subLayerOffsets")
                offsets = _l.value(f.rep);
            else
                add_metadatum(stage.layer_metadata(), f);
        }
        if (!sublayers.is_empty()) {
            for (std::size_t i = 0; i < sublayers.items.size(); ++i) {
                UsdValue &s = sublayers.items[i];
                s.kind = UsdValueKind::Asset;
                if (i < offsets.items.size() && offsets.items[i].items.size() == 2) {
                    const double o = offsets.items[i].items[0].real;
                    const double sc = offsets.items[i].items[1].real;
                    if (o != 0.0 || sc != 1.0) {
                        s.kind = UsdValueKind::Reference;
                        s.entries.push_back({std::string(), "offset", UsdValue::from_real(o)});
                        s.entries.push_back({std::string(), "scale", UsdValue::from_real(sc)});
                    }
                }
            }
            stage.layer_metadata().push_back({std::string(), "subLayers", std::move(sublayers)});
        }
        for (const std::string &c : children)
            build_prim(stage.pseudo_root(), "/" + c, c, 1);
    }

private:
    void add_metadatum(UsdMetadata &md, const CrateField &f)
    {
        const char *renamed = metadata_key(f.name);
        const std::string key = renamed ? renamed : f.name;
        const int t = CrateLayer::rep_type(f.rep);
        if (is_list_op_type(t) || (t == 47 && !CrateLayer::rep_is_array(f.rep))) {
            add_list_op(md, key, _l.list_op(f.rep));
            return;
        }
        UsdValue v = _l.value(f.rep);
        if (!v.is_empty())
            md.push_back({std::string(), key, std::move(v)});
    }

    void build_prim(UsdPrim &parent, const std::string &path, const std::string &name, int depth)
    {
        const CrateSpec *spec = _l.spec(path);
        if (!spec || spec->type != 6 || parent.child(name))
            return; // a listed child without a spec (or listed twice) is not part of the layer
        if (!is_valid_prim_name(name))
            _l.fail("invalid prim name \"" + name + "\"");
        if (depth > _max_depth)
            _l.fail("prims nested deeper than " + std::to_string(_max_depth) + " levels");
        UsdSpecifier specifier = UsdSpecifier::Over;
        std::string type_name;
        for (const CrateField &f : spec->fields) {
            if (f.name == "specifier") {
                const long long s = _l.value(f.rep).integer;
                specifier = s == 0 ? UsdSpecifier::Def : s == 2 ? UsdSpecifier::Class : UsdSpecifier::Over;
            } else if (f.name == "typeName") {
                type_name = _l.value(f.rep).text;
            }
        }
        UsdPrim &prim = parent.add_child(name, specifier, std::move(type_name));
        fill_body(prim, prim.metadata(), path, *spec, depth);
    }

    // Metadata, properties, children and variant sets of a prim or variant at path.
    void fill_body(UsdPrim &prim, UsdMetadata &md, const std::string &path, const CrateSpec &spec, int depth)
    {
        std::vector<std::string> children, properties, sets;
        for (const CrateField &f : spec.fields) {
            if (f.name == "specifier" || f.name == "typeName")
                continue;
            if (f.name == "primChildren")
                children = names_of(_l.value(f.rep));
            else if (f.name == "properties")
                properties = names_of(_l.value(f.rep));
            else if (f.name == "variantSetChildren")
                sets = names_of(_l.value(f.rep));
            else if (f.name == "primOrder")
                prim.name_children_order = _l.value(f.rep);
            else if (f.name == "propertyOrder")
                prim.property_order = _l.value(f.rep);
            else
                add_metadatum(md, f);
        }
        for (const std::string &p : properties)
            build_property(prim, path + "." + p, p);
        for (const std::string &c : children)
            build_prim(prim, path + "/" + c, c, depth + 1);
        for (const std::string &s : sets)
            build_variant_set(prim, path, s, depth + 1);
    }

    void build_variant_set(UsdPrim &prim, const std::string &path, const std::string &name, int depth)
    {
        if (depth > _max_depth)
            _l.fail("variants nested deeper than " + std::to_string(_max_depth) + " levels");
        const CrateSpec *set_spec = _l.spec(path + "{" + name + "=}");
        if (!set_spec)
            return;
        UsdVariantSet set;
        set.name = name;
        for (const CrateField &f : set_spec->fields) {
            if (f.name != "variantChildren")
                continue;
            for (const std::string &v : names_of(_l.value(f.rep))) {
                const std::string vpath = path + "{" + name + "=" + v + "}";
                const CrateSpec *vs = _l.spec(vpath);
                if (!vs)
                    continue;
                UsdVariant var;
                var.name = v;
                var.body = std::make_unique<UsdPrim>(nullptr, v, UsdSpecifier::Over, std::string());
                fill_body(*var.body, var.metadata, vpath, *vs, depth);
                set.variants.push_back(std::move(var));
            }
        }
        prim.variant_sets().push_back(std::move(set));
    }

    void build_property(UsdPrim &prim, const std::string &path, const std::string &name)
    {
        const CrateSpec *spec = _l.spec(path);
        if (!spec)
            return;
        if (spec->type == 8) {
            UsdRelationship &rel = prim.create_relationship(name);
            for (const CrateField &f : spec->fields) {
                if (f.name == "targetPaths")
                    set_targets(_l.list_op(f.rep), rel.list_op, rel.targets);
                else if (f.name == "custom")
                    rel.custom = _l.value(f.rep).boolean;
                else if (f.name == "variability")
                    rel.variability = variability(f);
                else if (f.name != "targetChildren")
                    add_metadatum(rel.metadata, f);
            }
            return;
        }
        if (spec->type != 1)
            return;
        std::string type_name;
        for (const CrateField &f : spec->fields)
            if (f.name == "typeName")
                type_name = _l.value(f.rep).text;
        UsdAttribute &a = prim.create_attribute(name, type_name);
        for (const CrateField &f : spec->fields) {
            if (f.name == "typeName" || f.name == "connectionChildren")
                continue;
            if (f.name == "default")
                a.default_value = _l.value(f.rep);
            else if (f.name == "timeSamples")
                a.time_samples = _l.value(f.rep).samples;
            else if (f.name == "custom")
                a.custom = _l.value(f.rep).boolean;
            else if (f.name == "variability")
                a.variability = variability(f);
            else if (f.name == "connectionPaths")
                set_targets(_l.list_op(f.rep), a.connection_list_op, a.connections);
            else
                add_metadatum(a.metadata, f);
        }
    }

    std::string variability(const CrateField &f) const
    {
        const UsdValue v = _l.value(f.rep);
        return v.text == "uniform" ? "uniform" : std::string();
    }

    const CrateLayer &_l;
    int _max_depth;
};

} // namespace

void read_crate(std::string_view bytes, std::string_view source_name, const UsdaReadOptions &options,
                UsdStage &stage)
{
    if (bytes.size() > options.max_file_bytes)
        throw UsdError(std::string(source_name) + ": file too large (" + std::to_string(bytes.size()) +
                       " bytes)");
    try {
        const CrateLayer layer(bytes, source_name, options);
        Builder(layer, options.max_depth).build(stage);
    } catch (const std::bad_alloc &) {
        throw UsdError(std::string(source_name) + ": out of memory while reading");
    } catch (const std::length_error &) {
        throw UsdError(std::string(source_name) + ": out of memory while reading");
    }
}

} // namespace zentile
