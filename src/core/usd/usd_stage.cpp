#include "core/usd/usd_stage.h"

#include "core/usd/crate_layer.h"
#include "core/usd/crate_reader.h"
#include "core/usd/usd_compose.h"
#include "core/usd/usd_error.h"
#include "core/usd/usda_reader.h"
#include "core/usd/usdz_package.h"
#include "core/util/huge_pages.h"

#include <QFile>

#include <cstring>
#include <memory>

namespace zentile {

namespace {

bool name_start_char(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool name_char(unsigned char c)
{
    return name_start_char(c) || (c >= '0' && c <= '9');
}

template <typename Deque>
auto find_by_name(Deque &d, std::string_view name) -> decltype(&d.front())
{
    for (auto &item : d)
        if (item.name == name)
            return &item;
    return nullptr;
}

void collect(const UsdPrim &prim, bool pruned, std::vector<UsdPrim *> &out)
{
    for (const auto &c : prim.children()) {
        if (pruned && (!c->is_active_here() || c->specifier() != UsdSpecifier::Def))
            continue; // an over is not defined, a class is abstract: the subtree goes
        out.push_back(c.get());
        collect(*c, pruned, out);
    }
}

} // namespace

const UsdValue *UsdAttribute::get() const
{
    if (default_value.is_empty() || default_value.is_blocked())
        return nullptr;
    return &default_value;
}

bool is_valid_prim_name(std::string_view name)
{
    if (name.empty() || !name_start_char(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!name_char(static_cast<unsigned char>(c)))
            return false;
    return true;
}

UsdPrim::UsdPrim(UsdPrim *parent, std::string name, UsdSpecifier specifier, std::string type_name)
    : _parent(parent), _name(std::move(name)), _specifier(specifier), _type_name(std::move(type_name))
{
    if (!parent)
        _path = _name.empty() ? std::string("/") : _name;
    else if (parent->_path == "/")
        _path = "/" + _name;
    else
        _path = parent->_path + "/" + _name;
}

bool UsdPrim::is_active_here() const
{
    const UsdMetadatum *m = find_metadatum(_metadata, "active");
    return m ? m->value.as_bool(true) : true;
}

void UsdPrim::set_active(bool active)
{
    set_metadatum(_metadata, "active", UsdValue::from_bool(active));
}

bool UsdPrim::is_active() const
{
    for (const UsdPrim *p = this; p; p = p->_parent)
        if (!p->is_active_here())
            return false;
    return true;
}

bool UsdPrim::is_defined() const
{
    for (const UsdPrim *p = this; p && p->_parent; p = p->_parent)
        if (p->_specifier == UsdSpecifier::Over)
            return false;
    return true;
}

bool UsdPrim::is_abstract() const
{
    for (const UsdPrim *p = this; p && p->_parent; p = p->_parent)
        if (p->_specifier == UsdSpecifier::Class)
            return true;
    return false;
}

UsdPrim *UsdPrim::child(std::string_view name) const
{
    const auto it = _child_index.find(std::string(name));
    return it == _child_index.end() ? nullptr : it->second;
}

UsdPrim &UsdPrim::add_child(std::string name, UsdSpecifier specifier, std::string type_name)
{
    if (!is_valid_prim_name(name))
        throw UsdError("invalid prim name \"" + name + "\"");
    if (_child_index.count(name))
        throw UsdError("duplicate prim \"" + name + "\" under " + _path);
    auto p = std::make_unique<UsdPrim>(this, name, specifier, std::move(type_name));
    UsdPrim &ref = *p;
    _child_index.emplace(std::move(name), p.get());
    _children.push_back(std::move(p));
    return ref;
}

UsdAttribute *UsdPrim::find_attribute(std::string_view name)
{
    return find_by_name(_attributes, name);
}

const UsdAttribute *UsdPrim::find_attribute(std::string_view name) const
{
    return find_by_name(_attributes, name);
}

UsdAttribute &UsdPrim::create_attribute(std::string_view name, std::string_view type_name)
{
    if (UsdAttribute *a = find_attribute(name)) {
        a->type_name = std::string(type_name);
        return *a;
    }
    UsdAttribute &a = _attributes.emplace_back();
    a.name = std::string(name);
    a.type_name = std::string(type_name);
    return a;
}

bool UsdPrim::remove_attribute(std::string_view name)
{
    for (auto it = _attributes.begin(); it != _attributes.end(); ++it) {
        if (it->name == name) {
            _attributes.erase(it);
            return true;
        }
    }
    return false;
}

const UsdRelationship *UsdPrim::find_relationship(std::string_view name) const
{
    return find_by_name(_relationships, name);
}

UsdRelationship &UsdPrim::create_relationship(std::string_view name)
{
    if (UsdRelationship *r = find_by_name(_relationships, name))
        return *r;
    UsdRelationship &r = _relationships.emplace_back();
    r.name = std::string(name);
    return r;
}

UsdStage::UsdStage()
    : _root(std::make_unique<UsdPrim>(nullptr, std::string(), UsdSpecifier::Def, std::string()))
{}

UsdStagePtr UsdStage::create_in_memory()
{
    return std::make_shared<UsdStage>();
}

UsdStagePtr UsdStage::open(const QString &file_path)
{
    return open(file_path, UsdaReadOptions{});
}

UsdStagePtr UsdStage::open(const QString &file_path, const UsdaReadOptions &options)
{
    UsdStagePtr layer = open_layer(file_path, options);
    if (!has_composition_arcs(*layer))
        return layer;
    return compose_stage(std::move(layer), file_path, options);
}

UsdStagePtr UsdStage::open_layer(const QString &file_path, const UsdaReadOptions &options)
{
    const std::string name = file_path.toStdString();
    QFile f(file_path);
    if (!f.open(QIODevice::ReadOnly))
        throw UsdError(name + ": cannot open: " + f.errorString().toStdString());
    const qint64 size = f.size();
    if (size < 0 || static_cast<std::size_t>(size) > options.max_file_bytes)
        throw UsdError(name + ": file too large (" + std::to_string(size) + " bytes)");
    const QByteArray head = f.peek(8);
    const bool crate = head.startsWith("PXR-USDC");
    const bool zip = head.startsWith("PK\x03\x04");
    if (!crate && !zip && !head.startsWith("#usda"))
        throw UsdError(name + ": not a USDA text file (no #usda header)");
    QByteArray bytes;                    // a pipe's
    std::unique_ptr<ScratchBytes> whole; // a file's, read in one piece
    std::string_view data;
    if (f.isSequential()) {
        // a pipe or device has no size: read in chunks up to the cap
        for (;;) {
            const QByteArray chunk = f.read(1 << 20);
            if (chunk.isEmpty())
                break;
            bytes += chunk;
            if (static_cast<std::size_t>(bytes.size()) > options.max_file_bytes)
                throw UsdError(name + ": file too large");
        }
        data = std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    } else {
        // into memory that takes few page faults: the layer keeps none of it
        ScratchRead read = read_into_scratch(f, static_cast<std::size_t>(size));
        if (read.got != static_cast<std::size_t>(size) || read.longer)
            throw UsdError(name + ": cannot read: " + f.errorString().toStdString());
        whole = std::move(read.bytes);
        data = std::string_view(whole->data(), static_cast<std::size_t>(size));
    }
    auto stage = std::make_shared<UsdStage>();
    stage->_root_layer_path = file_path;
    if (zip)
        data = usdz_root_layer(data, name);
    if (is_crate_data(data))
        read_crate(data, name, options, *stage);
    else
        UsdaReader(options).read(data, name, *stage);
    return stage;
}

UsdStagePtr UsdStage::open_from_text(std::string_view text, std::string_view source_name)
{
    return open_from_text(text, source_name, UsdaReadOptions{});
}

UsdStagePtr UsdStage::open_from_text(std::string_view text, std::string_view source_name,
                                     const UsdaReadOptions &options)
{
    auto stage = std::make_shared<UsdStage>();
    if (is_crate_data(text))
        read_crate(text, source_name, options, *stage);
    else
        UsdaReader(options).read(text, source_name, *stage);
    return stage;
}

UsdPrim *UsdStage::get_prim_at_path(std::string_view path) const
{
    if (path.empty() || path[0] != '/')
        return nullptr;
    UsdPrim *p = _root.get();
    std::size_t pos = 1;
    while (p && pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        if (end == pos)
            return nullptr;
        p = p->child(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return p;
}

UsdPrim &UsdStage::define_prim(std::string_view path, std::string_view type_name)
{
    if (path.size() < 2 || path[0] != '/')
        throw UsdError("invalid prim path \"" + std::string(path) + "\"");
    UsdPrim *p = _root.get();
    std::size_t pos = 1;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view name = path.substr(pos, end - pos);
        if (!is_valid_prim_name(name))
            throw UsdError("invalid prim path \"" + std::string(path) + "\"");
        UsdPrim *c = p->child(name);
        if (!c)
            c = &p->add_child(std::string(name), UsdSpecifier::Def, std::string());
        else if (c->specifier() == UsdSpecifier::Over)
            c->set_specifier(UsdSpecifier::Def);
        p = c;
        pos = end + 1;
    }
    p->set_specifier(UsdSpecifier::Def);
    p->set_type_name(std::string(type_name));
    return *p;
}

std::vector<UsdPrim *> UsdStage::traverse() const
{
    std::vector<UsdPrim *> out;
    collect(*_root, true, out);
    return out;
}

std::vector<UsdPrim *> UsdStage::traverse_all() const
{
    std::vector<UsdPrim *> out;
    collect(*_root, false, out);
    return out;
}

} // namespace zentile
