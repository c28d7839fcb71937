#include "core/usd/usda_reader.h"

#include "core/usd/usd_error.h"
#include "core/usd/usd_stage.h"
#include "core/usd/usda_scanner.h"

#include <memory>
#include <string>
#include <utility>

namespace zentile {

namespace {

bool is_list_op(std::string_view w)
{
    return w == "add" || w == "delete" || w == "append" || w == "prepend" || w == "reorder";
}

// The grammar: layer, prims, properties, metadata and values.
class Parser : public UsdaScanner
{
public:
    Parser(std::string_view text, std::string_view source, const UsdaReadOptions &options)
        : UsdaScanner(text, source, options)
    {}

    void read_layer(UsdStage &stage)
    {
        if (_s.substr(0, 5) != "#usda")
            fail("not a USDA text file (no #usda header)");
        _p = 5;
        if (_p < _s.size() && _s[_p] != ' ' && _s[_p] != '\t')
            fail("malformed #usda header");
        while (_p < _s.size() && _s[_p] != '\n' && _s[_p] != '\r')
            ++_p; // the version and anything after it on the header line
        skip_ws();
        if (peek() == '(')
            parse_metadata_block(stage.layer_metadata());
        for (;;) {
            skip_ws();
            if (at_end())
                return;
            const std::size_t at = _p;
            const std::string_view w = read_word();
            if (w == "def" || w == "over" || w == "class") {
                parse_prim(stage.pseudo_root(), w);
            } else if (w == "reorder") {
                skip_ws();
                if (read_word() != "rootPrims")
                    fail_at(at, "expected rootPrims after reorder");
                expect('=');
                stage.root_prim_order = parse_value(false);
            } else {
                fail_at(at, "expected a prim statement (def, over or class)");
            }
        }
    }

private:
    // A value of the attribute type `type_name` (typed arrays kept typed).
    UsdValue parse_typed_value(std::string_view type_name)
    {
        skip_ws();
        UsdValue v;
        if (read_numeric_array(type_name, v))
            return v;
        return parse_value(false);
    }

    // ---- generic values ------------------------------------------------------------------
    // with_offsets: an asset or path may be followed by a layer offset `( offset = 1; scale = 2 )`
    // (metadata: references, payloads, subLayers).
    UsdValue parse_value(bool with_offsets)
    {
        DepthGuard depth(*this);
        count_generic();
        skip_ws();
        const int c = peek();
        UsdValue v;
        if (c == '[') {
            ++_p;
            v.kind = UsdValueKind::List;
            if (accept(']'))
                return v;
            for (;;) {
                v.items.push_back(parse_value(with_offsets));
                if (accept(',')) {
                    if (accept(']'))
                        return v;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '(') {
            ++_p;
            v.kind = UsdValueKind::Tuple;
            if (accept(')'))
                return v;
            for (;;) {
                v.items.push_back(parse_value(with_offsets));
                if (accept(',')) {
                    if (accept(')'))
                        return v;
                    continue;
                }
                expect(')');
                return v;
            }
        }
        if (c == '{') {
            ++_p;
            skip_ws();
            if (at_number())
                return parse_time_samples_rest({});
            v.kind = UsdValueKind::Dictionary;
            parse_dictionary_rest(v);
            return v;
        }
        if (c == '"' || c == '\'')
            return UsdValue::from_string(parse_string());
        if (c == '@' || c == '<') {
            if (c == '@') {
                v.kind = UsdValueKind::Asset;
                v.text = parse_asset();
                if (peek() == '<') {
                    v.kind = UsdValueKind::Reference;
                    v.target = parse_path();
                }
            } else {
                v.kind = UsdValueKind::Path;
                v.text = parse_path();
            }
            if (with_offsets) {
                skip_ws();
                if (peek() == '(') {
                    if (v.kind == UsdValueKind::Path) {
                        v.kind = UsdValueKind::Reference;
                        v.target = std::move(v.text);
                        v.text.clear();
                    } else if (v.kind == UsdValueKind::Asset) {
                        v.kind = UsdValueKind::Reference;
                    }
                    parse_layer_offset(v);
                }
            }
            return v;
        }
        if (at_number())
            return parse_number_value();
        const std::size_t at = _p;
        const std::string_view w = read_word();
        if (w.empty())
            fail("expected a value but found " + describe_here());
        if (w == "None")
            return UsdValue::blocked();
        if (w == "true")
            return UsdValue::from_bool(true);
        if (w == "false")
            return UsdValue::from_bool(false);
        if (w == "inf" || w == "nan") {
            _p = at;
            return UsdValue::from_real(parse_real());
        }
        // a bare token (permission = public, kind-like identifiers), namespaces kept
        _p = at;
        return UsdValue::from_token(std::string(read_namespaced("a value")));
    }

    // `( offset = 1; scale = 2 )` after a reference, payload or sublayer.
    void parse_layer_offset(UsdValue &v)
    {
        expect('(');
        for (;;) {
            skip_ws();
            if (accept(')'))
                return;
            const std::string_view key = read_namespaced("a layer offset key");
            expect('=');
            v.entries.push_back({std::string(), std::string(key), parse_value(false)});
            skip_ws();
            if (!accept(';'))
                accept(',');
        }
    }

    // After `{`: entries `type key = value` up to `}`; a key may be quoted.
    void parse_dictionary_rest(UsdValue &dict)
    {
        for (;;) {
            skip_ws();
            if (accept('}'))
                return;
            if (at_end())
                fail("unterminated dictionary");
            UsdDictEntry e;
            if (peek() == '<') { // relocates: </from>: </to>
                e.type_name = "path";
                e.key = parse_path();
                expect(':');
                skip_ws();
                if (peek() != '<')
                    fail("expected a path but found " + describe_here());
                e.value.kind = UsdValueKind::Path;
                e.value.text = parse_path();
                dict.entries.push_back(std::move(e));
                skip_ws();
                if (!accept(';'))
                    accept(',');
                continue;
            }
            if (peek() != '"' && peek() != '\'') {
                e.type_name = std::string(read_namespaced("a dictionary entry type"));
                if (peek() == '[' && peek_at(1) == ']') {
                    _p += 2;
                    e.type_name += "[]";
                }
            }
            skip_ws();
            if (peek() == '"' || peek() == '\'')
                e.key = parse_string();
            else if (peek() == '=' && !e.type_name.empty())
                e.key = std::exchange(e.type_name, std::string()); // untyped `key = value`
            else
                e.key = std::string(read_namespaced("a dictionary key"));
            expect('=');
            if (e.type_name == "dictionary") {
                expect('{');
                DepthGuard depth(*this);
                e.value.kind = UsdValueKind::Dictionary;
                parse_dictionary_rest(e.value);
            } else {
                e.value = parse_typed_value(e.type_name);
            }
            dict.entries.push_back(std::move(e));
            skip_ws();
            if (!accept(';'))
                accept(',');
        }
    }

    // After `{`: `time: value` pairs separated by ",", up to `}`.
    UsdValue parse_time_samples_rest(std::string_view type_name)
    {
        UsdValue v;
        v.kind = UsdValueKind::TimeSamples;
        for (;;) {
            skip_ws();
            if (accept('}'))
                return v;
            if (at_end())
                fail("unterminated time samples");
            UsdTimeSample s;
            s.time = parse_real();
            expect(':');
            s.value = parse_typed_value(type_name);
            v.samples.push_back(std::move(s));
            if (!accept(',')) {
                expect('}');
                return v;
            }
        }
    }

    // Skips a balanced `{ ... }` block (splines), strings and comments included.
    void skip_braces()
    {
        expect('{');
        int level = 1;
        while (level > 0) {
            skip_ws();
            const int c = peek();
            if (c < 0)
                fail("unterminated block");
            if (c == '"' || c == '\'') {
                parse_string();
            } else {
                if (c == '{')
                    ++level;
                else if (c == '}')
                    --level;
                if (level > _opt.max_depth)
                    fail("nesting deeper than " + std::to_string(_opt.max_depth) + " levels");
                ++_p;
            }
        }
    }

    // ---- metadata ----------------------------------------------------------------------
    // `( [doc string] [list_op] key = value ... )`, entries separated by line breaks or ";".
    void parse_metadata_block(UsdMetadata &md)
    {
        DepthGuard depth(*this);
        expect('(');
        for (;;) {
            skip_ws();
            if (accept(')'))
                return;
            if (at_end())
                fail("unterminated metadata");
            if (accept(';'))
                continue;
            if (peek() == '"' || peek() == '\'') {
                md.push_back({std::string(), "doc", UsdValue::from_string(parse_string())});
                continue;
            }
            UsdMetadatum m;
            std::string_view key = read_namespaced("a metadata key");
            if (is_list_op(key)) {
                skip_ws();
                if (ident_start_at(0)) {
                    m.list_op = std::string(key);
                    key = read_namespaced("a metadata key");
                }
            }
            m.key = std::string(key);
            expect('=');
            m.value = parse_value(true);
            md.push_back(std::move(m));
        }
    }

    // ---- prims ---------------------------------------------------------------------------
    void parse_prim(UsdPrim &parent, std::string_view specifier_word)
    {
        DepthGuard depth(*this);
        const UsdSpecifier spec = specifier_word == "def"    ? UsdSpecifier::Def
                                  : specifier_word == "over" ? UsdSpecifier::Over
                                                             : UsdSpecifier::Class;
        skip_ws();
        std::string type_name;
        if (ident_start_at(0))
            type_name = std::string(read_namespaced("a prim type"));
        skip_ws();
        if (peek() != '"' && peek() != '\'')
            fail("expected the prim name as a string but found " + describe_here());
        const std::size_t name_at = _p;
        std::string name = parse_string();
        if (!is_valid_prim_name(name))
            fail_at(name_at, "invalid prim name \"" + name + "\"");
        if (parent.child(name))
            fail_at(name_at, "duplicate prim \"" + name + "\" under " + parent.path());
        UsdPrim &prim = parent.add_child(std::move(name), spec, std::move(type_name));
        skip_ws();
        if (peek() == '(')
            parse_metadata_block(prim.metadata());
        expect('{');
        parse_prim_body(prim);
    }

    // Statements up to the closing `}` of a prim or variant.
    void parse_prim_body(UsdPrim &prim)
    {
        for (;;) {
            skip_ws();
            if (accept('}'))
                return;
            if (at_end())
                fail("unterminated prim " + prim.path() + " (missing '}')");
            if (accept(';'))
                continue;
            const std::size_t at = _p;
            const std::string_view w = read_word();
            if (w.empty())
                fail("expected a property or prim statement but found " + describe_here());
            if (w == "def" || w == "over" || w == "class") {
                parse_prim(prim, w);
                continue;
            }
            if (w == "variantSet") {
                parse_variant_set(prim);
                continue;
            }
            if (w == "reorder") {
                skip_ws();
                const std::string_view what = peek_word();
                if (what == "nameChildren" || what == "properties") {
                    read_word();
                    expect('=');
                    (what == "nameChildren" ? prim.name_children_order
                                            : prim.property_order) = parse_value(false);
                    continue;
                }
            }
            _p = at;
            parse_property(prim);
        }
    }

    void parse_variant_set(UsdPrim &prim)
    {
        DepthGuard depth(*this);
        skip_ws();
        if (peek() != '"' && peek() != '\'')
            fail("expected the variant set name as a string");
        UsdVariantSet set;
        set.name = parse_string();
        expect('=');
        expect('{');
        for (;;) {
            skip_ws();
            if (accept('}'))
                break;
            if (peek() != '"' && peek() != '\'')
                fail("expected a variant name as a string but found " + describe_here());
            UsdVariant var;
            var.name = parse_string();
            var.body = std::make_unique<UsdPrim>(nullptr, var.name, UsdSpecifier::Over, std::string());
            skip_ws();
            if (peek() == '(')
                parse_metadata_block(var.metadata);
            expect('{');
            {
                DepthGuard inner(*this);
                parse_prim_body(*var.body);
            }
            set.variants.push_back(std::move(var));
        }
        prim.variant_sets().push_back(std::move(set));
    }

    // `[list_op] [custom] [uniform|config|varying] (rel | type[[]]) name[.suffix] [= value] [( metadata )]`
    void parse_property(UsdPrim &prim)
    {
        std::string list_op;
        bool custom = false;
        std::string variability;
        skip_ws();
        std::string_view w = peek_word();
        if (is_list_op(w)) {
            list_op = std::string(read_word());
            skip_ws();
            w = peek_word();
        }
        if (w == "custom") {
            custom = true;
            read_word();
            skip_ws();
            w = peek_word();
        }
        if (w == "uniform" || w == "config" || w == "varying") {
            variability = std::string(read_word());
            skip_ws();
            w = peek_word();
        }
        if (w == "rel") {
            read_word();
            parse_relationship(prim, list_op, custom, variability);
            return;
        }
        std::string type_name(read_namespaced("a property type"));
        if (peek() == '[') {
            if (peek_at(1) != ']')
                fail("expected '[]' after the type name");
            _p += 2;
            type_name += "[]";
        }
        const std::string name(read_namespaced("a property name"));
        std::string suffix;
        if (peek() == '.' && ident_start_at(1)) {
            ++_p;
            suffix = std::string(read_word());
            if (suffix != "connect" && suffix != "timeSamples" && suffix != "spline" && suffix != "default")
                fail("unknown attribute field ." + suffix);
        }
        UsdAttribute &attr = prim.create_attribute(name, type_name);
        attr.custom = attr.custom || custom;
        if (!variability.empty())
            attr.variability = variability;
        if (accept('=')) {
            if (suffix == "connect") {
                attr.connection_list_op = list_op;
                attr.connections = parse_value(false);
            } else if (suffix == "timeSamples") {
                expect('{');
                DepthGuard depth(*this);
                UsdValue ts = parse_time_samples_rest(type_name);
                attr.time_samples = std::move(ts.samples);
            } else if (suffix == "spline") {
                skip_braces();
            } else {
                attr.default_value = parse_typed_value(type_name);
            }
        }
        skip_ws();
        if (peek() == '(')
            parse_metadata_block(attr.metadata);
    }

    void parse_relationship(UsdPrim &prim, const std::string &list_op, bool custom,
                            const std::string &variability)
    {
        const std::string name(read_namespaced("a relationship name"));
        if (peek() == '.' && ident_start_at(1)) {
            ++_p;
            const std::string_view suffix = read_word();
            if (suffix != "default")
                fail("unknown relationship field ." + std::string(suffix));
        }
        UsdRelationship &rel = prim.create_relationship(name);
        rel.custom = rel.custom || custom;
        if (!variability.empty())
            rel.variability = variability;
        if (accept('=')) {
            rel.list_op = list_op;
            rel.targets = parse_value(false);
        }
        skip_ws();
        if (peek() == '(')
            parse_metadata_block(rel.metadata);
    }
};

} // namespace

UsdaReader::UsdaReader(const UsdaReadOptions &options) : _options(options) {}

void UsdaReader::read(std::string_view text, std::string_view source_name, UsdStage &stage)
{
    if (text.size() > _options.max_file_bytes)
        throw UsdError(std::string(source_name) + ": file too large (" + std::to_string(text.size()) +
                       " bytes)");
    try {
        Parser(text, source_name, _options).read_layer(stage);
    } catch (const std::bad_alloc &) {
        throw UsdError(std::string(source_name) + ": out of memory while reading");
    } catch (const std::length_error &) {
        throw UsdError(std::string(source_name) + ": out of memory while reading");
    }
}

} // namespace zentile
