// Decoding of crate value representations into stage values.

#include "core/usd/crate_layer.h"

#include <cmath>
#include <cstring>

namespace zentile {

namespace {

constexpr std::uint64_t kPayloadMask = (std::uint64_t(1) << 48) - 1;

bool inlined(std::uint64_t rep)
{
    return (rep >> 62) & 1;
}

float f32_bits(std::uint32_t bits)
{
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return f;
}

double read_component(CrateCursor &c, const CrateShape &s)
{
    if (s.bytes == 8)
        return c.f64();
    if (s.bytes == 2) {
        const std::string_view b = c.bytes(2);
        std::uint16_t h = 0;
        std::memcpy(&h, b.data(), 2);
        return crate_half_to_float(h);
    }
    const std::uint32_t u = c.u32();
    return s.integer ? static_cast<double>(static_cast<std::int32_t>(u)) : static_cast<double>(f32_bits(u));
}

UsdValue number(double v, bool integer)
{
    return integer ? UsdValue::from_int(static_cast<long long>(v)) : UsdValue::from_real(v);
}

UsdValue list_of(std::vector<UsdValue> items)
{
    UsdValue v;
    v.kind = UsdValueKind::List;
    v.items = std::move(items);
    return v;
}

} // namespace

std::string CrateLayer::type_name_of(std::uint64_t rep)
{
    static const char *const names[] = {"",       "bool",      "uchar",    "int",      "uint",   "int64",
                                        "uint64", "half",      "float",    "double",   "string", "token",
                                        "asset",  "matrix2d",  "matrix3d", "matrix4d", "quatd",  "quatf",
                                        "quath",  "double2",   "float2",   "half2",    "int2",   "double3",
                                        "float3", "half3",     "int3",     "double4",  "float4", "half4",
                                        "int4",   "dictionary"};
    const int t = rep_type(rep);
    std::string name = t < int(std::size(names)) ? names[t]
                       : t == 56                 ? "timecode"
                       : t == 57                 ? "pathExpression"
                                                 : "";
    if (rep_is_array(rep) && !name.empty())
        name += "[]";
    return name;
}

UsdValue CrateLayer::value(std::uint64_t rep) const
{
    return value_at_depth(rep, 0);
}

void CrateLayer::spend(std::uint64_t values) const
{
    if (values > _budget)
        fail("file holds more values than its size allows");
    _budget -= values;
}

UsdValue CrateLayer::value_at_depth(std::uint64_t rep, int depth) const
{
    if (depth > _options.max_depth)
        fail("values nested deeper than " + std::to_string(_options.max_depth) + " levels");
    if (rep_is_array(rep))
        return array_value(rep);
    const int type = rep_type(rep);
    const std::uint64_t payload = rep & kPayloadMask;
    const auto low = static_cast<std::uint32_t>(payload);
    switch (type) {
    case 1:
        return UsdValue::from_bool((low & 0xffu) != 0);
    case 2:
        return UsdValue::from_int(low & 0xffu);
    case 3:
        return UsdValue::from_int(static_cast<std::int32_t>(low));
    case 4:
        return UsdValue::from_int(low);
    case 5:
    case 6: {
        if (inlined(rep))
            return UsdValue::from_int(type == 5 ? static_cast<long long>(static_cast<std::int32_t>(low))
                                                : static_cast<long long>(low));
        CrateCursor c = cursor_at(payload);
        return UsdValue::from_int(static_cast<long long>(c.u64()));
    }
    case 7:
        return UsdValue::from_real(crate_half_to_float(static_cast<std::uint16_t>(low)));
    case 8:
        return UsdValue::from_real(f32_bits(low));
    case 9: {
        if (inlined(rep))
            return UsdValue::from_real(f32_bits(low));
        CrateCursor c = cursor_at(payload);
        return UsdValue::from_real(c.f64());
    }
    case 10:
        return UsdValue::from_string(string_at(low));
    case 11:
        return UsdValue::from_string(token(low));
    case 12: {
        UsdValue v;
        v.kind = UsdValueKind::Asset;
        v.text = token(low);
        return v;
    }
    case 31: {
        if (inlined(rep) || payload == 0) {
            UsdValue v;
            v.kind = UsdValueKind::Dictionary;
            return v;
        }
        CrateCursor c = cursor_at(payload);
        return dictionary(c, depth);
    }
    case 40:
    case 41:
    case 48:
    case 49:
    case 50: {
        CrateCursor c = cursor_at(payload);
        const std::uint64_t n = c.u64();
        const std::size_t item = type == 49 ? 16 : type == 48 ? 8 : 4;
        if (n > c.left() / item)
            fail("vector of " + std::to_string(n) + " items runs past the end of the file");
        spend(n);
        std::vector<UsdValue> items;
        items.reserve(static_cast<std::size_t>(n));
        for (std::uint64_t i = 0; i < n; ++i) {
            if (type == 40) {
                UsdValue p;
                p.kind = UsdValueKind::Path;
                p.text = path(c.u32());
                items.push_back(std::move(p));
            } else if (type == 41) {
                items.push_back(UsdValue::from_string(token(c.u32())));
            } else if (type == 50) {
                items.push_back(UsdValue::from_string(string_at(c.u32())));
            } else if (type == 48) {
                items.push_back(UsdValue::from_real(c.f64()));
            } else {
                UsdValue t;
                t.kind = UsdValueKind::Tuple;
                t.items.push_back(UsdValue::from_real(c.f64()));
                t.items.push_back(UsdValue::from_real(c.f64()));
                items.push_back(std::move(t));
            }
        }
        return list_of(std::move(items));
    }
    case 42:
        return UsdValue::from_int(low);
    case 43:
        return UsdValue::from_token(low == 1 ? "private" : "public");
    case 44:
        return UsdValue::from_token(low == 0 ? "varying" : "uniform");
    case 45: {
        CrateCursor c = cursor_at(payload);
        const std::uint64_t n = c.u64();
        if (n > c.left() / 8)
            fail("variant selections run past the end of the file");
        spend(n);
        UsdValue v;
        v.kind = UsdValueKind::Dictionary;
        for (std::uint64_t i = 0; i < n; ++i) {
            std::string set = string_at(c.u32());
            v.entries.push_back({"string", std::move(set), UsdValue::from_string(string_at(c.u32()))});
        }
        return v;
    }
    case 46:
        return time_samples(payload, depth);
    case 47: {
        CrateCursor c = cursor_at(payload);
        return reference_record(c, true, depth);
    }
    case 51:
        return UsdValue::blocked();
    case 52:
    case 53: {
        CrateCursor c = cursor_at(payload);
        return value_at_depth(nested_rep(c), depth + 1);
    }
    case 56: {
        CrateCursor c = cursor_at(payload);
        return UsdValue::from_real(c.f64());
    }
    case 57: {
        CrateCursor c = cursor_at(payload);
        return UsdValue::from_string(string_at(c.u32()));
    }
    case 58: {
        CrateCursor c = cursor_at(payload);
        const std::uint64_t n = c.u64();
        if (n > c.left() / 8)
            fail("relocates run past the end of the file");
        spend(n);
        UsdValue v;
        v.kind = UsdValueKind::Dictionary;
        for (std::uint64_t i = 0; i < n; ++i) {
            std::string from = path(c.u32());
            UsdValue to;
            to.kind = UsdValueKind::Path;
            to.text = path(c.u32());
            v.entries.push_back({"path", std::move(from), std::move(to)});
        }
        return v;
    }
    default:
        break;
    }
    const CrateShape s = crate_shape(type);
    if (s.components == 0)
        return UsdValue(); // list ops and unknown types have no plain value
    UsdValue v;
    v.kind = UsdValueKind::Tuple;
    std::vector<double> comps;
    if (inlined(rep)) {
        if (s.quat)
            fail("inlined quaternion");
        const int n = s.rows ? s.rows : s.components;
        for (int i = 0; i < n; ++i)
            comps.push_back(static_cast<std::int8_t>((low >> (8 * i)) & 0xffu));
        if (s.rows) { // the diagonal of a matrix
            std::vector<double> full(static_cast<std::size_t>(n * n), 0.0);
            for (int i = 0; i < n; ++i)
                full[static_cast<std::size_t>(i * n + i)] = comps[static_cast<std::size_t>(i)];
            comps = std::move(full);
        }
    } else {
        CrateCursor c = cursor_at(payload);
        for (int i = 0; i < s.components; ++i)
            comps.push_back(read_component(c, s));
    }
    if (s.quat) // stored i j k real, written real first
        comps = {comps[3], comps[0], comps[1], comps[2]};
    if (s.rows) {
        for (int r = 0; r < s.rows; ++r) {
            UsdValue row;
            row.kind = UsdValueKind::Tuple;
            for (int k = 0; k < s.rows; ++k)
                row.items.push_back(UsdValue::from_real(comps[static_cast<std::size_t>(r * s.rows + k)]));
            v.items.push_back(std::move(row));
        }
    } else {
        for (double d : comps)
            v.items.push_back(number(d, s.integer));
    }
    return v;
}

std::uint64_t CrateLayer::nested_rep(CrateCursor &c) const
{
    const std::size_t at = c.pos;
    const std::int64_t jump = c.i64();
    if (jump < 8 || static_cast<std::uint64_t>(jump) > _data.size() - at ||
        _data.size() - at - static_cast<std::uint64_t>(jump) < 8)
        fail("nested value jumps outside the file");
    c.pos = at + static_cast<std::size_t>(jump);
    return c.u64();
}

UsdValue CrateLayer::dictionary(CrateCursor &c, int depth) const
{
    const std::uint64_t n = c.u64();
    if (n > c.left() / 12)
        fail("dictionary of " + std::to_string(n) + " entries runs past the end of the file");
    spend(n);
    UsdValue v;
    v.kind = UsdValueKind::Dictionary;
    for (std::uint64_t i = 0; i < n; ++i) {
        UsdDictEntry e;
        e.key = string_at(c.u32());
        const std::uint64_t rep = nested_rep(c);
        e.type_name = type_name_of(rep);
        e.value = value_at_depth(rep, depth + 1);
        v.entries.push_back(std::move(e));
    }
    return v;
}

UsdValue CrateLayer::reference_record(CrateCursor &c, bool payload, int depth) const
{
    const std::string asset = string_at(c.u32());
    const std::string prim = path(c.u32());
    double offset = 0.0, scale = 1.0;
    if (!payload || _minor >= 8) {
        offset = c.f64();
        scale = c.f64();
    }
    if (!payload)
        (void)dictionary(c, depth); // customData of the reference: not kept
    UsdValue v;
    if (asset.empty()) {
        v.kind = UsdValueKind::Path;
        v.text = prim;
    } else if (prim.empty()) {
        v.kind = UsdValueKind::Asset;
        v.text = asset;
    } else {
        v.kind = UsdValueKind::Reference;
        v.text = asset;
        v.target = prim;
    }
    if (offset != 0.0 || scale != 1.0) {
        if (v.kind == UsdValueKind::Path) {
            v.target = std::move(v.text);
            v.text.clear();
        }
        v.kind = UsdValueKind::Reference;
        v.entries.push_back({std::string(), "offset", UsdValue::from_real(offset)});
        v.entries.push_back({std::string(), "scale", UsdValue::from_real(scale)});
    }
    return v;
}

UsdValue CrateLayer::time_samples(std::uint64_t offset, int depth) const
{
    CrateCursor c = cursor_at(offset);
    const std::uint64_t times_rep = nested_rep(c);
    const UsdValue times = value_at_depth(times_rep, depth + 1);
    const std::uint64_t values_at = c.pos; // the second jump is relative to itself
    CrateCursor v = cursor_at(values_at);
    (void)nested_rep(v); // positions v just after the rep the jump points at
    v.pos -= 8;          // that position holds the value count, not a rep
    const std::uint64_t n = v.u64();
    std::vector<double> t;
    if (times.kind == UsdValueKind::List) {
        for (const UsdValue &i : times.items)
            t.push_back(i.real);
    } else if (times.kind == UsdValueKind::DoubleArray) {
        t = times.doubles;
    } else {
        fail("time samples without a list of times");
    }
    if (n != t.size() || n > v.left() / 8)
        fail("time samples hold " + std::to_string(n) + " values for " + std::to_string(t.size()) + " times");
    UsdValue out;
    out.kind = UsdValueKind::TimeSamples;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!std::isfinite(t[i]) || (i > 0 && !(t[i] > t[i - 1])))
            fail("time sample times are not finite and ascending");
        out.samples.push_back({t[i], value_at_depth(v.u64(), depth + 1)});
    }
    return out;
}

CrateListOp CrateLayer::list_op(std::uint64_t rep) const
{
    CrateListOp op;
    const int type = rep_type(rep);
    const std::uint64_t payload = rep & kPayloadMask;
    if (rep_is_array(rep) || inlined(rep))
        return op;
    if (type == 47) { // a single payload
        op.is_explicit = true;
        CrateCursor c = cursor_at(payload);
        UsdValue v = reference_record(c, true, 0);
        if (!v.text.empty() || !v.target.empty())
            op.explicit_items.push_back(std::move(v));
        return op;
    }
    if (!((type >= 32 && type <= 39) || type == 54 || type == 55))
        return op;
    CrateCursor c = cursor_at(payload);
    const std::uint8_t bits = c.u8();
    op.is_explicit = bits & 0x01;
    std::size_t min_item = 4;
    if (type == 35)
        min_item = 32;
    else if (type == 55)
        min_item = _minor >= 8 ? 24 : 8;
    else if (type == 37 || type == 39 || type == 54)
        min_item = 8;
    const std::pair<std::uint8_t, std::vector<UsdValue> *> lists[] = {
        {0x02, &op.explicit_items}, {0x04, &op.added},   {0x20, &op.prepended},
        {0x40, &op.appended},       {0x08, &op.deleted}, {0x10, &op.ordered}};
    for (const auto &[bit, list] : lists) {
        if (!(bits & bit))
            continue;
        const std::uint64_t n = c.u64();
        if (n > c.left() / min_item)
            fail("list op of " + std::to_string(n) + " items runs past the end of the file");
        spend(n);
        for (std::uint64_t i = 0; i < n; ++i)
            list->push_back(list_item(type, c));
    }
    return op;
}

UsdValue CrateLayer::list_item(int type, CrateCursor &c) const
{
    switch (type) {
    case 32:
        return UsdValue::from_string(token(c.u32()));
    case 33:
        return UsdValue::from_string(string_at(c.u32()));
    case 34: {
        UsdValue p;
        p.kind = UsdValueKind::Path;
        p.text = path(c.u32());
        return p;
    }
    case 35:
        return reference_record(c, false, 0);
    case 36:
        return UsdValue::from_int(static_cast<std::int32_t>(c.u32()));
    case 37:
    case 39:
        return UsdValue::from_int(static_cast<long long>(c.u64()));
    case 38:
        return UsdValue::from_int(c.u32());
    case 54:
        return value_at_depth(nested_rep(c), 1);
    default:
        return reference_record(c, true, 0); // 55
    }
}

} // namespace zentile
