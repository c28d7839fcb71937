#include "core/usd/crate_layer.h"

#include "core/usd/usd_error.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace zentile {

namespace {

constexpr std::size_t kBootstrapSize = 88;
constexpr std::uint64_t kMaxTableEntries = std::uint64_t(1) << 26;
constexpr std::uint64_t kMaxTokenBytes = std::uint64_t(256) << 20;
constexpr std::uint32_t kFieldSetEnd = 0xffffffffu;
// LZ4 cannot expand a block by more than this factor.
constexpr std::uint64_t kLz4Ratio = 255;

std::uint64_t lz4_bound(std::uint64_t compressed)
{
    return compressed * kLz4Ratio + 16;
}

} // namespace

bool is_crate_data(std::string_view bytes)
{
    return bytes.substr(0, 8) == std::string_view("PXR-USDC", 8);
}

// ---- cursor -----------------------------------------------------------------------------

void CrateCursor::need(std::uint64_t n) const
{
    if (pos > end || n > end - pos)
        layer->fail("data runs past the end of its section at byte " + std::to_string(pos));
}

std::uint8_t CrateCursor::u8()
{
    need(1);
    return static_cast<std::uint8_t>(layer->data()[pos++]);
}

std::uint32_t CrateCursor::u32()
{
    need(4);
    std::uint32_t v = 0;
    std::memcpy(&v, layer->data().data() + pos, 4);
    pos += 4;
    return v;
}

std::uint64_t CrateCursor::u64()
{
    need(8);
    std::uint64_t v = 0;
    std::memcpy(&v, layer->data().data() + pos, 8);
    pos += 8;
    return v;
}

double CrateCursor::f64()
{
    const std::uint64_t bits = u64();
    double d = 0;
    std::memcpy(&d, &bits, 8);
    return d;
}

std::string_view CrateCursor::bytes(std::uint64_t n)
{
    need(n);
    const std::string_view s = layer->data().substr(pos, static_cast<std::size_t>(n));
    pos += static_cast<std::size_t>(n);
    return s;
}

// ---- layer --------------------------------------------------------------------------------

CrateLayer::CrateLayer(std::string_view data, std::string_view source, const UsdaReadOptions &options)
    : _data(data), _source(source), _options(options)
{
    if (!is_crate_data(data))
        fail("no PXR-USDC header");
    if (data.size() < kBootstrapSize)
        fail("file shorter than its header");
    const auto major = static_cast<unsigned char>(data[8]);
    _minor = static_cast<unsigned char>(data[9]);
    const auto patch = static_cast<unsigned char>(data[10]);
    const std::string version = std::to_string(major) + "." + std::to_string(_minor) + "." +
                                std::to_string(patch);
    if (major != 0 || _minor < 4 || _minor > 11)
        fail("version " + version + " is not supported (0.4.0 to 0.11.x are)");
    _budget = std::uint64_t(1024) * data.size() + (std::uint64_t(1) << 20);
    CrateCursor c = cursor_at(16);
    read_toc(c.u64());
    read_tokens();
    read_strings();
    read_fields();
    read_fieldsets();
    read_paths();
    read_specs();
}

void CrateLayer::fail(const std::string &what) const
{
    throw UsdError(_source + ": binary USD (crate, .usdc) file is corrupt or unsupported: " + what);
}

CrateCursor CrateLayer::cursor_at(std::uint64_t offset) const
{
    if (offset > _data.size())
        fail("offset " + std::to_string(offset) + " lies outside the file");
    return CrateCursor{this, static_cast<std::size_t>(offset), _data.size()};
}

void CrateLayer::check_count(std::uint64_t n, std::uint64_t cap, const char *what) const
{
    if (n > cap || n > kMaxTableEntries)
        fail(std::string(what) + " count " + std::to_string(n) + " is larger than the data allows");
}

void CrateLayer::read_toc(std::uint64_t toc_offset)
{
    if (toc_offset < kBootstrapSize || toc_offset > _data.size() - 8)
        fail("table of contents offset " + std::to_string(toc_offset) + " lies outside the file");
    CrateCursor c = cursor_at(toc_offset);
    const std::uint64_t n = c.u64();
    if (n > c.left() / 32 || n > 64)
        fail("table of contents claims " + std::to_string(n) + " sections");
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::string_view name = c.bytes(16);
        const std::size_t nul = name.find('\0');
        if (nul == std::string_view::npos)
            fail("section name without terminator");
        const auto start = c.u64();
        const auto size = c.u64();
        if (start > _data.size() || size > _data.size() - start)
            fail("section " + std::string(name.substr(0, nul)) + " lies outside the file");
        _sections.push_back({std::string(name.substr(0, nul)), static_cast<std::size_t>(start),
                             static_cast<std::size_t>(size)});
    }
}

CrateCursor CrateLayer::section(const char *name) const
{
    for (const Section &s : _sections)
        if (s.name == name)
            return CrateCursor{this, s.start, s.start + s.size};
    fail(std::string("section ") + name + " is missing");
}

std::string_view CrateLayer::decompress(std::string_view wrapped, std::size_t capacity, bool exact) const
{
    if (wrapped.empty())
        fail("empty compressed block");
    if (capacity > 0x7e000000u * 127ull)
        fail("compressed block too large");
    if (!_scratch || _scratch->size() < capacity) {
        _scratch.reset();
        _scratch = std::make_unique<ScratchBytes>(capacity);
    }
    char *out = _scratch->data();
    const auto chunks = static_cast<unsigned char>(wrapped[0]);
    if (chunks > 127)
        fail("compressed block with " + std::to_string(chunks) + " chunks");
    std::size_t produced = 0;
    auto block = [&](std::string_view in) {
        const std::size_t room = std::min<std::size_t>(capacity - produced, 0x7e000000u);
        if (in.size() > 0x7fffffffu)
            fail("compressed chunk too large");
        const int got = LZ4_decompress_safe(in.data(), out + produced, static_cast<int>(in.size()),
                                            static_cast<int>(room));
        if (got < 0)
            fail("malformed LZ4 data");
        produced += static_cast<std::size_t>(got);
    };
    if (chunks == 0) {
        block(wrapped.substr(1));
    } else {
        std::size_t p = 1;
        for (unsigned i = 0; i < chunks; ++i) {
            if (wrapped.size() - p < 4)
                fail("truncated compressed chunk");
            std::int32_t n = 0;
            std::memcpy(&n, wrapped.data() + p, 4);
            p += 4;
            if (n < 0 || static_cast<std::size_t>(n) > wrapped.size() - p)
                fail("compressed chunk size out of range");
            block(wrapped.substr(p, static_cast<std::size_t>(n)));
            p += static_cast<std::size_t>(n);
        }
    }
    if (exact && produced != capacity)
        fail("compressed block decodes to " + std::to_string(produced) + " bytes, expected " +
             std::to_string(capacity));
    return {out, produced};
}

std::size_t CrateLayer::check_encoded_ints(std::string_view enc, std::uint64_t n, bool wide) const
{
    const std::size_t w = wide ? 8 : 4;
    const std::uint64_t code_bytes = (n + 3) / 4;
    if (enc.size() < w || enc.size() - w < code_bytes)
        fail("integer block shorter than its codes");
    return w;
}

template <typename T>
void CrateLayer::decode_ints(std::string_view enc, std::uint64_t n, bool wide, T *out) const
{
    const std::size_t w = check_encoded_ints(enc, n, wide);
    const auto *b = reinterpret_cast<const unsigned char *>(enc.data());
    std::int64_t common = 0;
    if (wide) {
        std::memcpy(&common, b, 8);
    } else {
        std::int32_t c32 = 0;
        std::memcpy(&c32, b, 4);
        common = c32;
    }
    const unsigned char *codes = b + w;
    std::size_t p = w + static_cast<std::size_t>((n + 3) / 4);
    std::uint64_t prev = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned code = (codes[k / 4] >> (2 * (k % 4))) & 3u;
        std::int64_t delta = common;
        if (code != 0) {
            const std::size_t size = (wide ? 2u : 1u) << (code - 1);
            if (enc.size() - p < size)
                fail("integer block payload runs past its end");
            if (size == 1) {
                delta = static_cast<std::int8_t>(b[p]);
            } else if (size == 2) {
                std::int16_t v = 0;
                std::memcpy(&v, b + p, 2);
                delta = v;
            } else if (size == 4) {
                std::int32_t v = 0;
                std::memcpy(&v, b + p, 4);
                delta = v;
            } else {
                std::memcpy(&delta, b + p, 8);
            }
            p += size;
        }
        prev += static_cast<std::uint64_t>(delta);
        const std::int64_t value = wide ? static_cast<std::int64_t>(prev)
                                        : static_cast<std::int64_t>(
                                              static_cast<std::int32_t>(static_cast<std::uint32_t>(prev)));
        out[k] = static_cast<T>(value);
    }
}

template <typename T>
void CrateLayer::read_int_block_into(CrateCursor &c, std::uint64_t n, bool wide, std::vector<T> &out) const
{
    const std::uint64_t size = c.u64();
    const std::string_view wrapped = c.bytes(size);
    const std::uint64_t w = wide ? 8 : 4;
    // the encoded form needs at least w + n/4 bytes, which LZ4 cannot exceed 255:1
    if (n > 4 * lz4_bound(size) || n > _options.max_array_elements)
        fail("integer block claims " + std::to_string(n) + " values in " + std::to_string(size) + " bytes");
    out.clear();
    if (n == 0)
        return;
    const std::uint64_t capacity = w + (n + 3) / 4 + n * w;
    const std::string_view enc = decompress(wrapped, static_cast<std::size_t>(capacity), false);
    (void)check_encoded_ints(enc, n, wide);
    reserve_large(out, static_cast<std::size_t>(n));
    out.resize(static_cast<std::size_t>(n));
    decode_ints(enc, n, wide, out.data());
}

template void CrateLayer::read_int_block_into(CrateCursor &, std::uint64_t, bool,
                                              std::vector<std::int32_t> &) const;
template void CrateLayer::read_int_block_into(CrateCursor &, std::uint64_t, bool,
                                              std::vector<std::int64_t> &) const;
template void CrateLayer::read_int_block_into(CrateCursor &, std::uint64_t, bool, std::vector<float> &) const;
template void CrateLayer::read_int_block_into(CrateCursor &, std::uint64_t, bool, std::vector<double> &) const;

std::vector<std::int64_t> CrateLayer::read_int_block(CrateCursor &c, std::uint64_t n, bool wide) const
{
    std::vector<std::int64_t> out;
    read_int_block_into(c, n, wide, out);
    return out;
}

void CrateLayer::read_tokens()
{
    CrateCursor c = section("TOKENS");
    const std::uint64_t n = c.u64();
    const std::uint64_t raw = c.u64();
    const std::uint64_t packed = c.u64();
    if (packed > c.left())
        fail("token block larger than its section");
    if (raw > kMaxTokenBytes || raw > lz4_bound(packed) || n > raw)
        fail("token table sizes out of range");
    const std::string_view wrapped = c.bytes(packed);
    if (n == 0)
        return;
    const std::string_view text = decompress(wrapped, static_cast<std::size_t>(raw), true);
    if (text.back() != '\0')
        fail("token table does not end with a terminator");
    _tokens.reserve(static_cast<std::size_t>(n));
    std::size_t p = 0;
    while (_tokens.size() < n) {
        if (p >= text.size())
            fail("token table holds fewer tokens than it claims");
        const std::size_t e = static_cast<std::size_t>(
            std::find(text.begin() + static_cast<std::ptrdiff_t>(p), text.end(), '\0') - text.begin());
        _tokens.emplace_back(text.data() + p, e - p);
        p = e + 1;
    }
}

void CrateLayer::read_strings()
{
    CrateCursor c = section("STRINGS");
    const std::uint64_t n = c.u64();
    check_count(n, c.left() / 4, "string");
    _strings.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint32_t t = c.u32();
        if (t >= _tokens.size())
            fail("string refers to token " + std::to_string(t));
        _strings.push_back(t);
    }
}

void CrateLayer::read_fields()
{
    CrateCursor c = section("FIELDS");
    const std::uint64_t n = c.u64();
    check_count(n, lz4_bound(c.left()), "field");
    for (std::int64_t t : read_int_block(c, n, false)) {
        if (t < 0 || static_cast<std::uint64_t>(t) >= _tokens.size())
            fail("field name refers to token " + std::to_string(t));
        _field_tokens.push_back(static_cast<std::uint32_t>(t));
    }
    if (n == 0)
        return;
    const std::uint64_t size = c.u64();
    const std::string_view wrapped = c.bytes(size);
    const std::string_view reps = decompress(wrapped, static_cast<std::size_t>(n * 8), true);
    _field_reps.resize(static_cast<std::size_t>(n));
    std::memcpy(_field_reps.data(), reps.data(), reps.size());
}

void CrateLayer::read_fieldsets()
{
    CrateCursor c = section("FIELDSETS");
    const std::uint64_t n = c.u64();
    for (std::int64_t f : read_int_block(c, n, false)) {
        const auto u = static_cast<std::uint32_t>(f);
        if (u != kFieldSetEnd && u >= _field_tokens.size())
            fail("field set refers to field " + std::to_string(u));
        _fieldsets.push_back(u);
    }
    if (!_fieldsets.empty() && _fieldsets.back() != kFieldSetEnd)
        fail("field set table does not end with a terminator");
}

void CrateLayer::read_paths()
{
    CrateCursor c = section("PATHS");
    const std::uint64_t num_paths = c.u64();
    check_count(num_paths, std::uint64_t(8) * c.left() + 64, "path");
    _paths.assign(static_cast<std::size_t>(num_paths), std::string());
    if (num_paths == 0)
        return;
    const std::uint64_t n = c.u64();
    if (n > num_paths)
        fail("more encoded paths than path slots");
    const auto index = read_int_block(c, n, false);
    const auto element = read_int_block(c, n, false);
    const auto jump = read_int_block(c, n, false);
    if (n == 0)
        return;
    std::vector<char> written(static_cast<std::size_t>(num_paths), 0);
    struct Item
    {
        std::size_t k;
        std::string parent;
        bool has_parent;
    };
    std::vector<Item> stack{{0, std::string(), false}};
    std::uint64_t visited = 0;
    while (!stack.empty()) {
        Item it = std::move(stack.back());
        stack.pop_back();
        std::size_t k = it.k;
        for (;;) {
            if (k >= n || ++visited > n)
                fail("path tree jumps outside its entries");
            std::string p;
            if (!it.has_parent) {
                p = "/";
            } else {
                const std::int64_t e = element[k];
                const std::uint64_t ti = e < 0 ? static_cast<std::uint64_t>(-(e + 1)) + 1
                                               : static_cast<std::uint64_t>(e);
                if (ti >= _tokens.size())
                    fail("path element refers to token " + std::to_string(ti));
                const std::string &name = _tokens[static_cast<std::size_t>(ti)];
                if (name.empty() || name.find('/') != std::string::npos)
                    fail("invalid path element \"" + name + "\"");
                if (e < 0)
                    p = it.parent + "." + name;
                else if (name[0] == '{')
                    p = it.parent + name;
                else
                    p = (it.parent == "/" ? std::string() : it.parent) + "/" + name;
            }
            const auto slot = static_cast<std::uint64_t>(static_cast<std::uint32_t>(index[k]));
            if (slot >= num_paths || written[static_cast<std::size_t>(slot)])
                fail("path slot " + std::to_string(slot) + " out of range or written twice");
            written[static_cast<std::size_t>(slot)] = 1;
            _paths[static_cast<std::size_t>(slot)] = p;
            const std::int64_t j = jump[k];
            if (j > 0) {
                if (static_cast<std::uint64_t>(j) >= n - k)
                    fail("path sibling jump out of range");
                stack.push_back({k + static_cast<std::size_t>(j), it.parent, it.has_parent});
            }
            if (j > 0 || j == -1) {
                it.parent = std::move(p);
                it.has_parent = true;
                ++k;
            } else if (j == 0) {
                ++k;
            } else if (j == -2) {
                break;
            } else {
                fail("invalid path jump " + std::to_string(j));
            }
        }
    }
}

void CrateLayer::read_specs()
{
    CrateCursor c = section("SPECS");
    const std::uint64_t n = c.u64();
    check_count(n, lz4_bound(c.left()), "spec");
    const auto path_index = read_int_block(c, n, false);
    const auto fieldset = read_int_block(c, n, false);
    const auto type = read_int_block(c, n, false);
    _specs.reserve(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const auto pi = static_cast<std::uint32_t>(path_index[i]);
        const auto fi = static_cast<std::uint32_t>(fieldset[i]);
        if (pi >= _paths.size() || _paths[pi].empty())
            fail("spec refers to path " + std::to_string(pi));
        if (fi >= _fieldsets.size() || (fi > 0 && _fieldsets[fi - 1] != kFieldSetEnd))
            fail("spec refers to field set " + std::to_string(fi));
        if (type[i] < 1 || type[i] > 11)
            fail("spec type " + std::to_string(type[i]));
        CrateSpec s;
        s.path = _paths[pi];
        s.type = static_cast<int>(type[i]);
        for (std::size_t f = fi; _fieldsets[f] != kFieldSetEnd; ++f)
            s.fields.push_back({_tokens[_field_tokens[_fieldsets[f]]], _field_reps[_fieldsets[f]]});
        if (!_spec_index.emplace(s.path, _specs.size()).second)
            fail("two specs for " + s.path);
        _specs.push_back(std::move(s));
    }
}

const CrateSpec *CrateLayer::spec(const std::string &path) const
{
    const auto it = _spec_index.find(path);
    return it == _spec_index.end() ? nullptr : &_specs[it->second];
}

const std::string &CrateLayer::token(std::uint64_t i) const
{
    if (i >= _tokens.size())
        fail("value refers to token " + std::to_string(i));
    return _tokens[static_cast<std::size_t>(i)];
}

const std::string &CrateLayer::string_at(std::uint64_t i) const
{
    if (i >= _strings.size())
        fail("value refers to string " + std::to_string(i));
    return _tokens[_strings[static_cast<std::size_t>(i)]];
}

const std::string &CrateLayer::path(std::uint64_t i) const
{
    if (i >= _paths.size())
        fail("value refers to path " + std::to_string(i));
    return _paths[static_cast<std::size_t>(i)];
}

} // namespace zentile
