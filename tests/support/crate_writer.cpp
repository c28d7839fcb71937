#include "crate_writer.h"

#include <lz4.h>

#include <cstring>
#include <stdexcept>

namespace zentile::test {

namespace {

void append(std::string &out, const void *p, std::size_t n)
{
    out.append(static_cast<const char *>(p), n);
}

template <typename T>
void append_pod(std::string &out, T v)
{
    append(out, &v, sizeof v);
}

// Elements of a crate path: "/A/B{v=x}.p" -> A, B, {v=x}, .p
std::vector<std::pair<std::string, bool>> path_elements(std::string_view p)
{
    std::vector<std::pair<std::string, bool>> out;
    std::size_t i = 1;
    while (i < p.size()) {
        if (p[i] == '/') {
            ++i;
        } else if (p[i] == '{') {
            const std::size_t e = p.find('}', i);
            out.emplace_back(std::string(p.substr(i, e - i + 1)), false);
            i = e + 1;
        } else if (p[i] == '.') {
            out.emplace_back(std::string(p.substr(i + 1)), true);
            break;
        } else {
            std::size_t e = i;
            while (e < p.size() && p[e] != '/' && p[e] != '{' && p[e] != '.')
                ++e;
            out.emplace_back(std::string(p.substr(i, e - i)), false);
            i = e;
        }
    }
    return out;
}

std::string join(const std::string &parent, const std::pair<std::string, bool> &el)
{
    if (el.second)
        return parent + "." + el.first;
    if (el.first[0] == '{')
        return parent + el.first;
    return (parent == "/" ? std::string() : parent) + "/" + el.first;
}

} // namespace

std::string crate_encode_ints(const std::vector<std::int64_t> &values, bool wide)
{
    std::vector<std::int64_t> diffs;
    std::uint64_t prev = 0;
    for (std::int64_t v : values) {
        const std::uint64_t d = static_cast<std::uint64_t>(v) - prev;
        diffs.push_back(
            wide ? static_cast<std::int64_t>(d)
                 : static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(d))));
        prev = static_cast<std::uint64_t>(v);
    }
    std::map<std::int64_t, std::size_t> freq;
    for (std::int64_t d : diffs)
        ++freq[d];
    std::int64_t common = 0;
    std::size_t best = 0;
    for (const auto &[d, n] : freq)
        if (n >= best) { // ties go to the larger difference
            best = n;
            common = d;
        }
    std::string out;
    if (wide)
        append_pod(out, common);
    else
        append_pod(out, static_cast<std::int32_t>(common));
    std::string codes((values.size() + 3) / 4, '\0');
    std::string payload;
    for (std::size_t k = 0; k < diffs.size(); ++k) {
        const std::int64_t d = diffs[k];
        unsigned code = 0;
        if (d != common) {
            if (!wide && d >= INT8_MIN && d <= INT8_MAX) {
                code = 1;
                append_pod(payload, static_cast<std::int8_t>(d));
            } else if ((wide ? d >= INT16_MIN && d <= INT16_MAX : d >= INT16_MIN && d <= INT16_MAX)) {
                code = wide ? 1 : 2;
                append_pod(payload, static_cast<std::int16_t>(d));
            } else if (d >= INT32_MIN && d <= INT32_MAX) {
                code = wide ? 2 : 3;
                append_pod(payload, static_cast<std::int32_t>(d));
            } else {
                code = 3;
                append_pod(payload, d);
            }
        }
        codes[k / 4] = static_cast<char>(static_cast<unsigned char>(codes[k / 4]) | (code << (2 * (k % 4))));
    }
    return out + codes + payload;
}

std::string crate_lz4_wrap(std::string_view raw)
{
    std::string out(1 + static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(raw.size()))), '\0');
    const int n = LZ4_compress_default(raw.data(), out.data() + 1, static_cast<int>(raw.size()),
                                       static_cast<int>(out.size() - 1));
    if (n <= 0)
        throw std::runtime_error("LZ4 compression failed");
    out.resize(1 + static_cast<std::size_t>(n));
    return out;
}

CrateWriter::CrateWriter(int minor) : _minor(minor)
{
    token(";-)");
    token("");
}

std::uint32_t CrateWriter::token(std::string_view s)
{
    const auto it = _token_index.find(s);
    if (it != _token_index.end())
        return it->second;
    const auto i = static_cast<std::uint32_t>(_tokens.size());
    _tokens.emplace_back(s);
    _token_index.emplace(std::string(s), i);
    return i;
}

std::uint32_t CrateWriter::string(std::string_view s)
{
    const auto it = _string_index.find(s);
    if (it != _string_index.end())
        return it->second;
    const auto i = static_cast<std::uint32_t>(_strings.size());
    _strings.push_back(token(s));
    _string_index.emplace(std::string(s), i);
    return i;
}

std::uint32_t CrateWriter::path(std::string_view p)
{
    if (!p.empty()) {
        const auto it = _path_index.find(p);
        if (it != _path_index.end())
            return it->second;
    }
    const auto i = static_cast<std::uint32_t>(_paths.size());
    _paths.emplace_back(p);
    if (!p.empty())
        _path_index.emplace(std::string(p), i);
    return i;
}

CrateWriter::Rep CrateWriter::inlined(int type, std::uint32_t payload) const
{
    return (Rep(1) << 62) | (Rep(type) << 48) | payload;
}

CrateWriter::Rep CrateWriter::at(int type, bool array, bool compressed, std::uint64_t offset) const
{
    return (array ? Rep(1) << 63 : 0) | (compressed ? Rep(1) << 61 : 0) | (Rep(type) << 48) | offset;
}

CrateWriter::Rep CrateWriter::float_value(float f) const
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return inlined(8, bits);
}

CrateWriter::Rep CrateWriter::double_value(double d)
{
    const float f = static_cast<float>(d);
    if (static_cast<double>(f) == d) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        return inlined(9, bits);
    }
    const std::uint64_t off = next_offset();
    put_f64(d);
    return at(9, false, false, off);
}

CrateWriter::Rep CrateWriter::int64_value(std::int64_t v)
{
    const std::uint64_t off = next_offset();
    append_pod(_values, v);
    return at(5, false, false, off);
}

void CrateWriter::put_u32(std::uint32_t v)
{
    append_pod(_values, v);
}
void CrateWriter::put_u64(std::uint64_t v)
{
    append_pod(_values, v);
}
void CrateWriter::put_f64(double d)
{
    append_pod(_values, d);
}

void CrateWriter::put_count(std::uint64_t n)
{
    if (_minor >= 7)
        put_u64(n);
    else
        put_u32(static_cast<std::uint32_t>(n));
}

void CrateWriter::put_int_block(const std::vector<std::int64_t> &v, bool wide)
{
    const std::string w = crate_lz4_wrap(crate_encode_ints(v, wide));
    put_u64(w.size());
    _values += w;
}

CrateWriter::Rep CrateWriter::tuple_value(int type, const std::vector<double> &c)
{
    const std::uint64_t off = next_offset();
    const int k = (type - 19) % 4;
    for (double d : c) {
        if (type <= 16 || (type >= 19 && k == 0)) {
            put_f64(d);
        } else if (type == 17 || (type >= 19 && k == 1)) {
            append_pod(_values, static_cast<float>(d));
        } else if (type >= 19 && k == 3) {
            append_pod(_values, static_cast<std::int32_t>(d));
        } else {
            throw std::logic_error("half tuples are not written");
        }
    }
    return at(type, false, false, off);
}

CrateWriter::Rep CrateWriter::dictionary(const std::vector<std::pair<std::string, Rep>> &entries)
{
    const std::uint64_t off = next_offset();
    put_u64(entries.size());
    for (const auto &[key, rep] : entries) {
        put_u32(string(key));
        append_pod(_values, std::int64_t(8));
        put_u64(rep);
    }
    return at(31, false, false, off);
}

CrateWriter::Rep CrateWriter::token_vector(const std::vector<std::string> &tokens)
{
    std::vector<std::uint32_t> idx;
    for (const auto &t : tokens)
        idx.push_back(token(t));
    const std::uint64_t off = next_offset();
    put_u64(idx.size());
    for (auto i : idx)
        put_u32(i);
    return at(41, false, false, off);
}

CrateWriter::Rep CrateWriter::string_vector(const std::vector<std::string> &strings)
{
    std::vector<std::uint32_t> idx;
    for (const auto &s : strings)
        idx.push_back(string(s));
    const std::uint64_t off = next_offset();
    put_u64(idx.size());
    for (auto i : idx)
        put_u32(i);
    return at(50, false, false, off);
}

CrateWriter::Rep CrateWriter::double_vector(const std::vector<double> &values)
{
    const std::uint64_t off = next_offset();
    put_u64(values.size());
    for (double d : values)
        put_f64(d);
    return at(48, false, false, off);
}

CrateWriter::Rep CrateWriter::variant_selection(const std::vector<std::pair<std::string, std::string>> &sel)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> idx;
    for (const auto &[s, v] : sel)
        idx.emplace_back(string(s), string(v));
    const std::uint64_t off = next_offset();
    put_u64(idx.size());
    for (const auto &[s, v] : idx) {
        put_u32(s);
        put_u32(v);
    }
    return at(45, false, false, off);
}

CrateWriter::Rep CrateWriter::time_samples(const std::vector<double> &times, const std::vector<Rep> &values)
{
    const Rep times_rep = double_vector(times);
    const std::uint64_t off = next_offset();
    append_pod(_values, std::int64_t(8));
    put_u64(times_rep);
    append_pod(_values, std::int64_t(8));
    put_u64(values.size());
    for (Rep r : values)
        put_u64(r);
    return at(46, false, false, off);
}

CrateWriter::Rep CrateWriter::int_array(const std::vector<std::int32_t> &v, bool compress)
{
    if (v.empty())
        return at(3, true, false, 0);
    const std::uint64_t off = next_offset();
    put_count(v.size());
    if (compress && v.size() >= 16) {
        put_int_block(std::vector<std::int64_t>(v.begin(), v.end()), false);
        return at(3, true, true, off);
    }
    for (auto i : v)
        append_pod(_values, i);
    return at(3, true, false, off);
}

CrateWriter::Rep CrateWriter::int64_array(const std::vector<std::int64_t> &v, bool compress, int type)
{
    const bool wide = type != 4;
    const std::uint64_t off = next_offset();
    put_count(v.size());
    if (compress && v.size() >= 16) {
        put_int_block(v, wide);
        return at(type, true, true, off);
    }
    for (auto i : v) {
        if (wide)
            append_pod(_values, i);
        else
            put_u32(static_cast<std::uint32_t>(i));
    }
    return at(type, true, false, off);
}

CrateWriter::Rep CrateWriter::float_array(int type, const std::vector<float> &c, char coding)
{
    const std::uint64_t off = next_offset();
    const int width = type == 8 ? 1 : 2 + (type - 19) / 4;
    put_count(c.size() / static_cast<std::size_t>(width));
    if (coding == 'i') {
        _values += 'i';
        put_int_block(std::vector<std::int64_t>(c.begin(), c.end()), false);
        return at(type, true, true, off);
    }
    if (coding == 't') {
        std::vector<float> lut;
        std::vector<std::int64_t> idx;
        for (float f : c) {
            std::size_t k = 0;
            while (k < lut.size() && lut[k] != f)
                ++k;
            if (k == lut.size())
                lut.push_back(f);
            idx.push_back(static_cast<std::int64_t>(k));
        }
        _values += 't';
        put_u32(static_cast<std::uint32_t>(lut.size()));
        for (float f : lut)
            append_pod(_values, f);
        put_int_block(idx, false);
        return at(type, true, true, off);
    }
    for (float f : c)
        append_pod(_values, f);
    return at(type, true, false, off);
}

CrateWriter::Rep CrateWriter::double_array(int type, const std::vector<double> &c)
{
    const std::uint64_t off = next_offset();
    const int width = type == 9 ? 1 : type == 15 ? 16 : type == 16 ? 4 : 2 + (type - 19) / 4;
    put_count(c.size() / static_cast<std::size_t>(width));
    for (double d : c)
        put_f64(d);
    return at(type, true, false, off);
}

CrateWriter::Rep CrateWriter::half_array(int type, const std::vector<std::uint16_t> &c)
{
    const std::uint64_t off = next_offset();
    const int width = type == 7 ? 1 : 2 + (type - 19) / 4;
    put_count(c.size() / static_cast<std::size_t>(width));
    for (auto h : c)
        append_pod(_values, h);
    return at(type, true, false, off);
}

CrateWriter::Rep CrateWriter::token_array(const std::vector<std::string> &tokens)
{
    std::vector<std::uint32_t> idx;
    for (const auto &t : tokens)
        idx.push_back(token(t));
    const std::uint64_t off = next_offset();
    put_count(idx.size());
    for (auto i : idx)
        put_u32(i);
    return at(11, true, false, off);
}

CrateWriter::Rep CrateWriter::string_array(int type, const std::vector<std::string> &strings)
{
    std::vector<std::uint32_t> idx;
    for (const auto &s : strings)
        idx.push_back(string(s));
    const std::uint64_t off = next_offset();
    put_count(idx.size());
    for (auto i : idx)
        put_u32(i);
    return at(type, true, false, off);
}

CrateWriter::Rep CrateWriter::bool_array(const std::vector<bool> &v)
{
    const std::uint64_t off = next_offset();
    put_count(v.size());
    for (bool b : v)
        _values += b ? '\1' : '\0';
    return at(1, true, false, off);
}

CrateWriter::Rep CrateWriter::list_op(int type, const ListOp &op)
{
    auto index = [&](const std::string &s) { return type == 32 ? token(s) : type == 33 ? string(s) : path(s); };
    const std::pair<std::uint8_t, const std::vector<std::string> *> parts[] = {
        {0x02, &op.explicit_items}, {0x04, &op.added},   {0x20, &op.prepended},
        {0x40, &op.appended},       {0x08, &op.deleted}, {0x10, &op.ordered}};
    std::vector<std::vector<std::uint32_t>> idx;
    std::uint8_t bits = op.is_explicit ? 1 : 0;
    for (const auto &[bit, items] : parts) {
        std::vector<std::uint32_t> v;
        for (const auto &s : *items)
            v.push_back(index(s));
        if (!items->empty())
            bits |= bit;
        idx.push_back(std::move(v));
    }
    const std::uint64_t off = next_offset();
    _values += static_cast<char>(bits);
    for (const auto &v : idx) {
        if (v.empty())
            continue;
        put_u64(v.size());
        for (auto i : v)
            put_u32(i);
    }
    return at(type, false, false, off);
}

void CrateWriter::put_arc(const Arc &a, bool payload)
{
    put_u32(string(a.asset));
    put_u32(path(a.prim));
    if (!payload || _minor >= 8) {
        put_f64(a.offset);
        put_f64(a.scale);
    }
    if (!payload)
        put_u64(0); // no customData
}

CrateWriter::Rep CrateWriter::reference_list_op(const std::vector<Arc> &prepended,
                                                const std::vector<Arc> &explicit_items)
{
    for (const Arc &a : prepended) { // index strings and paths before the record starts
        (void)string(a.asset);
        (void)path(a.prim);
    }
    for (const Arc &a : explicit_items) {
        (void)string(a.asset);
        (void)path(a.prim);
    }
    const std::uint64_t off = next_offset();
    std::uint8_t bits = 0;
    if (!explicit_items.empty())
        bits |= 0x03;
    if (!prepended.empty())
        bits |= 0x20;
    _values += static_cast<char>(bits);
    if (!explicit_items.empty()) {
        put_u64(explicit_items.size());
        for (const Arc &a : explicit_items)
            put_arc(a, false);
    }
    if (!prepended.empty()) {
        put_u64(prepended.size());
        for (const Arc &a : prepended)
            put_arc(a, false);
    }
    return at(35, false, false, off);
}

CrateWriter::Rep CrateWriter::payload_list_op(const std::vector<Arc> &prepended)
{
    for (const Arc &a : prepended) {
        (void)string(a.asset);
        (void)path(a.prim);
    }
    const std::uint64_t off = next_offset();
    _values += static_cast<char>(0x20);
    put_u64(prepended.size());
    for (const Arc &a : prepended)
        put_arc(a, true);
    return at(55, false, false, off);
}

void CrateWriter::spec(std::string_view p, int type, Fields fields)
{
    for (auto &f : fields)
        (void)token(f.first);
    _specs.push_back({path(p), type, std::move(fields)});
}

std::string CrateWriter::finish()
{
    // the path tree: every registered path and its ancestors
    struct Node
    {
        std::string name;
        bool property = false;
        std::uint32_t slot = 0;
        std::vector<std::size_t> children;
    };
    std::vector<Node> nodes{{"", false, path("/"), {}}};
    std::map<std::string, std::size_t> node_of{{"/", 0}};
    const std::vector<std::string> registered = _paths;
    for (const std::string &p : registered) {
        if (p.empty() || p == "/")
            continue;
        std::string cur = "/";
        for (const auto &el : path_elements(p)) {
            const std::string next = join(cur, el);
            if (!node_of.count(next)) {
                nodes.push_back({el.first, el.second, path(next), {}});
                node_of[next] = nodes.size() - 1;
                nodes[node_of[cur]].children.push_back(nodes.size() - 1);
            }
            cur = next;
        }
    }
    for (const Node &n : nodes)
        (void)token(n.name);
    std::vector<std::int64_t> pidx, elem, jump;
    // pre-order with jumps to the next sibling
    std::map<std::size_t, std::size_t> entry_of;
    std::vector<std::pair<std::size_t, bool>> stack{{0, false}};
    while (!stack.empty()) {
        const auto [ni, has_sibling] = stack.back();
        stack.pop_back();
        const Node &n = nodes[ni];
        entry_of[ni] = pidx.size();
        pidx.push_back(n.slot);
        const auto t = static_cast<std::int64_t>(token(n.name));
        elem.push_back(n.property ? -t : t);
        const bool has_child = !n.children.empty();
        jump.push_back(has_child && has_sibling ? 0 : has_child ? -1 : has_sibling ? 0 : -2);
        for (std::size_t i = n.children.size(); i-- > 0;)
            stack.emplace_back(n.children[i], i + 1 < n.children.size());
    }
    // siblings: a node with children and a next sibling jumps to it
    for (const Node &n : nodes)
        for (std::size_t i = 0; i + 1 < n.children.size(); ++i) {
            const std::size_t e = entry_of[n.children[i]];
            if (!nodes[n.children[i]].children.empty())
                jump[e] = static_cast<std::int64_t>(entry_of[n.children[i + 1]] - e);
        }

    std::string file(88, '\0');
    std::memcpy(file.data(), "PXR-USDC", 8);
    file[9] = static_cast<char>(_minor);
    file += _values;
    std::vector<std::pair<std::string, std::pair<std::uint64_t, std::uint64_t>>> toc;
    auto section = [&](const char *name, const std::string &body) {
        toc.push_back({name, {file.size(), body.size()}});
        file += body;
    };
    auto int_block = [](std::string &out, const std::vector<std::int64_t> &v) {
        const std::string w = crate_lz4_wrap(crate_encode_ints(v, false));
        append_pod(out, std::uint64_t(w.size()));
        out += w;
    };
    std::string s;
    std::string raw;
    for (const auto &t : _tokens)
        raw += t + '\0';
    const std::string tw = crate_lz4_wrap(raw);
    append_pod(s, std::uint64_t(_tokens.size()));
    append_pod(s, std::uint64_t(raw.size()));
    append_pod(s, std::uint64_t(tw.size()));
    s += tw;
    section("TOKENS", s);
    s.clear();
    append_pod(s, std::uint64_t(_strings.size()));
    for (auto i : _strings)
        append_pod(s, i);
    section("STRINGS", s);
    std::vector<std::int64_t> field_tokens, fieldsets;
    std::string reps;
    for (const Spec &sp : _specs) {
        for (const auto &[name, rep] : sp.fields) {
            fieldsets.push_back(static_cast<std::int64_t>(field_tokens.size()));
            field_tokens.push_back(token(name));
            append_pod(reps, rep);
        }
        fieldsets.push_back(0xffffffffll);
    }
    s.clear();
    append_pod(s, std::uint64_t(field_tokens.size()));
    int_block(s, field_tokens);
    const std::string rw = crate_lz4_wrap(reps);
    append_pod(s, std::uint64_t(rw.size()));
    s += rw;
    section("FIELDS", s);
    s.clear();
    append_pod(s, std::uint64_t(fieldsets.size()));
    int_block(s, fieldsets);
    section("FIELDSETS", s);
    s.clear();
    append_pod(s, std::uint64_t(_paths.size()));
    append_pod(s, std::uint64_t(pidx.size()));
    int_block(s, pidx);
    int_block(s, elem);
    int_block(s, jump);
    section("PATHS", s);
    s.clear();
    std::vector<std::int64_t> sp_path, sp_set, sp_type;
    std::int64_t set_at = 0;
    for (const Spec &sp : _specs) {
        sp_path.push_back(sp.path);
        sp_set.push_back(set_at);
        sp_type.push_back(sp.type);
        set_at += static_cast<std::int64_t>(sp.fields.size()) + 1;
    }
    append_pod(s, std::uint64_t(_specs.size()));
    int_block(s, sp_path);
    int_block(s, sp_set);
    int_block(s, sp_type);
    section("SPECS", s);
    const std::uint64_t toc_at = file.size();
    std::memcpy(file.data() + 16, &toc_at, 8);
    append_pod(file, std::uint64_t(toc.size()));
    for (const auto &[name, range] : toc) {
        char n[16] = {};
        std::memcpy(n, name.data(), name.size());
        file.append(n, 16);
        append_pod(file, range.first);
        append_pod(file, range.second);
    }
    return file;
}

} // namespace zentile::test
