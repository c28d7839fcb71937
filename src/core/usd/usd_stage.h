#pragma once
// The in-memory USD stage: a tree of prims with their attributes, relationships,
// variant sets and metadata, opened from USDA text, a binary crate file or a .usdz
// package, or created empty. open() composes the layer with what it pulls in
// (usd_compose.h); open_layer() and open_from_text() keep one layer as written,
// its arcs as data.
// A stage is not synchronised: one thread at a time may use it.

#include "core/usd/usd_value.h"

#include <QString>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zentile {

struct UsdaReadOptions;

enum class UsdSpecifier : std::uint8_t { Def, Over, Class };

struct UsdAttribute
{
    std::string name;      // "primvars:st:indices"
    std::string type_name; // "int[]"
    bool custom = false;
    std::string variability; // "", "uniform", "config" or "varying"
    UsdValue default_value;  // Empty when none is authored, Blocked for None
    std::vector<UsdTimeSample> time_samples;
    std::string connection_list_op;
    UsdValue connections; // Path, List of Path or Blocked; Empty when none
    UsdMetadata metadata; // interpolation, elementSize, customData, ...

    // The authored default value, or nullptr when there is none or it is blocked.
    [[nodiscard]] const UsdValue *get() const;
};

struct UsdRelationship
{
    std::string name;
    bool custom = false;
    std::string variability;
    std::string list_op;
    UsdValue targets; // Path, List of Path or Blocked; Empty when none
    UsdMetadata metadata;
};

class UsdPrim;

struct UsdVariant
{
    std::string name;
    UsdMetadata metadata;
    std::unique_ptr<UsdPrim> body; // properties, children and nested variant sets
};

struct UsdVariantSet
{
    std::string name;
    std::vector<UsdVariant> variants;
};

class UsdPrim
{
public:
    UsdPrim(UsdPrim *parent, std::string name, UsdSpecifier specifier, std::string type_name);
    UsdPrim(const UsdPrim &) = delete;
    UsdPrim &operator=(const UsdPrim &) = delete;

    [[nodiscard]] const std::string &name() const { return _name; }
    // "/A/B"; "/" for the pseudo-root.
    [[nodiscard]] const std::string &path() const { return _path; }
    [[nodiscard]] UsdSpecifier specifier() const { return _specifier; }
    void set_specifier(UsdSpecifier s) { _specifier = s; }
    [[nodiscard]] const std::string &type_name() const { return _type_name; }
    void set_type_name(std::string t) { _type_name = std::move(t); }
    [[nodiscard]] UsdPrim *parent() const { return _parent; }
    [[nodiscard]] bool is_pseudo_root() const { return _parent == nullptr && _path == "/"; }

    // The prim's own `active` metadata (true when not authored).
    [[nodiscard]] bool is_active_here() const;
    void set_active(bool active);
    // The stage's view: neither this prim nor an ancestor is inactive / every one
    // of them has a defining specifier (def or class) / one of them is a class.
    [[nodiscard]] bool is_active() const;
    [[nodiscard]] bool is_defined() const;
    [[nodiscard]] bool is_abstract() const;

    [[nodiscard]] const std::vector<std::unique_ptr<UsdPrim>> &children() const { return _children; }
    [[nodiscard]] UsdPrim *child(std::string_view name) const;
    // Adds a child; throws UsdError for an invalid or duplicated name.
    UsdPrim &add_child(std::string name, UsdSpecifier specifier, std::string type_name);

    [[nodiscard]] const std::deque<UsdAttribute> &attributes() const { return _attributes; }
    [[nodiscard]] UsdAttribute *find_attribute(std::string_view name);
    [[nodiscard]] const UsdAttribute *find_attribute(std::string_view name) const;
    // The attribute of that name, created when missing; an existing one takes the
    // type name given. References stay valid while the prim lives.
    UsdAttribute &create_attribute(std::string_view name, std::string_view type_name);
    bool remove_attribute(std::string_view name);

    [[nodiscard]] const std::deque<UsdRelationship> &relationships() const { return _relationships; }
    [[nodiscard]] const UsdRelationship *find_relationship(std::string_view name) const;
    UsdRelationship &create_relationship(std::string_view name);

    UsdMetadata &metadata() { return _metadata; }
    [[nodiscard]] const UsdMetadata &metadata() const { return _metadata; }
    std::vector<UsdVariantSet> &variant_sets() { return _variant_sets; }
    [[nodiscard]] const std::vector<UsdVariantSet> &variant_sets() const { return _variant_sets; }
    // `reorder nameChildren` / `reorder properties` statements, kept as written.
    UsdValue name_children_order;
    UsdValue property_order;

private:
    UsdPrim *_parent = nullptr;
    std::string _name;
    std::string _path;
    UsdSpecifier _specifier = UsdSpecifier::Def;
    std::string _type_name;
    std::vector<std::unique_ptr<UsdPrim>> _children;
    std::unordered_map<std::string, UsdPrim *> _child_index;
    std::deque<UsdAttribute> _attributes;
    std::deque<UsdRelationship> _relationships;
    UsdMetadata _metadata;
    std::vector<UsdVariantSet> _variant_sets;
};

// A valid prim name: a letter, "_" or a non-ASCII character, then also digits.
[[nodiscard]] bool is_valid_prim_name(std::string_view name);

class UsdStage;
using UsdStagePtr = std::shared_ptr<UsdStage>;

class UsdStage
{
public:
    UsdStage();

    // An empty stage that lives in memory only.
    [[nodiscard]] static UsdStagePtr create_in_memory();
    // Opens a USDA text or binary crate file, or a .usdz package by its first layer
    // (told apart by content, whatever the extension), and composes it: sublayers, references, payloads and variant
    // selections are followed and the stage holds the composed prims; what cannot be
    // followed is listed in composition_errors. Throws UsdError naming the file when
    // it cannot be read or is not valid USDA, crate or package data.
    // Never returns null.
    [[nodiscard]] static UsdStagePtr open(const QString &file_path);
    [[nodiscard]] static UsdStagePtr open(const QString &file_path, const UsdaReadOptions &options);
    // Reads one layer as it is written, without composing it.
    [[nodiscard]] static UsdStagePtr open_layer(const QString &file_path, const UsdaReadOptions &options);
    // Reads USDA text, or crate data when it starts "PXR-USDC"; source_name is used in
    // messages. Throws UsdError.
    [[nodiscard]] static UsdStagePtr open_from_text(std::string_view text, std::string_view source_name);
    [[nodiscard]] static UsdStagePtr open_from_text(std::string_view text, std::string_view source_name,
                                                    const UsdaReadOptions &options);

    UsdPrim &pseudo_root() { return *_root; }
    [[nodiscard]] const UsdPrim &pseudo_root() const { return *_root; }
    // The prim at an absolute path ("/A/B"), or nullptr.
    [[nodiscard]] UsdPrim *get_prim_at_path(std::string_view path) const;
    // The prim at path with the def specifier and type_name, created with typeless
    // def ancestors when missing. Throws UsdError for an invalid path.
    UsdPrim &define_prim(std::string_view path, std::string_view type_name);

    // Depth-first pre-order over the prims that are active, defined and not abstract;
    // a prim that fails prunes its subtree. The pseudo-root is not listed.
    [[nodiscard]] std::vector<UsdPrim *> traverse() const;
    // Every prim in pre-order, whatever its specifier or activation.
    [[nodiscard]] std::vector<UsdPrim *> traverse_all() const;

    UsdMetadata &layer_metadata() { return _layer_metadata; }
    [[nodiscard]] const UsdMetadata &layer_metadata() const { return _layer_metadata; }
    // The file the stage was opened from (empty for in-memory stages).
    [[nodiscard]] const QString &root_layer_path() const { return _root_layer_path; }
    void set_root_layer_path(const QString &path) { _root_layer_path = path; }
    // Files missing or refused, cycles and unresolved targets met while composing.
    std::vector<std::string> composition_errors;
    // `reorder rootPrims` of the layer, kept as written.
    UsdValue root_prim_order;

private:
    std::unique_ptr<UsdPrim> _root;
    UsdMetadata _layer_metadata;
    QString _root_layer_path;
};

} // namespace zentile
