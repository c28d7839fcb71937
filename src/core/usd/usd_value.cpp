#include "core/usd/usd_value.h"

namespace zentile {

std::size_t UsdValue::array_size() const
{
    const auto w = static_cast<std::size_t>(tuple_width > 0 ? tuple_width : 1);
    switch (kind) {
    case UsdValueKind::FloatArray:
        return floats.size() / w;
    case UsdValueKind::DoubleArray:
        return doubles.size() / w;
    case UsdValueKind::IntArray:
        return ints.size();
    case UsdValueKind::Int64Array:
        return int64s.size();
    case UsdValueKind::List:
        return items.size();
    default:
        return 0;
    }
}

bool UsdValue::as_bool(bool fallback) const
{
    switch (kind) {
    case UsdValueKind::Bool:
        return boolean;
    case UsdValueKind::Int:
        return integer != 0;
    case UsdValueKind::Real:
        return real != 0.0;
    default:
        return fallback;
    }
}

const std::string &UsdValue::as_text() const
{
    static const std::string empty;
    switch (kind) {
    case UsdValueKind::String:
    case UsdValueKind::Token:
    case UsdValueKind::Asset:
        return text;
    default:
        return empty;
    }
}

const UsdValue *UsdValue::find(std::string_view key) const
{
    for (const UsdDictEntry &e : entries)
        if (e.key == key)
            return &e.value;
    return nullptr;
}

UsdValue UsdValue::blocked()
{
    UsdValue v;
    v.kind = UsdValueKind::Blocked;
    return v;
}

UsdValue UsdValue::from_bool(bool b)
{
    UsdValue v;
    v.kind = UsdValueKind::Bool;
    v.boolean = b;
    return v;
}

UsdValue UsdValue::from_int(long long i)
{
    UsdValue v;
    v.kind = UsdValueKind::Int;
    v.integer = i;
    return v;
}

UsdValue UsdValue::from_real(double r)
{
    UsdValue v;
    v.kind = UsdValueKind::Real;
    v.real = r;
    return v;
}

UsdValue UsdValue::from_string(std::string s)
{
    UsdValue v;
    v.kind = UsdValueKind::String;
    v.text = std::move(s);
    return v;
}

UsdValue UsdValue::from_token(std::string s)
{
    UsdValue v;
    v.kind = UsdValueKind::Token;
    v.text = std::move(s);
    return v;
}

UsdValue UsdValue::from_floats(std::vector<float> values, int width)
{
    UsdValue v;
    v.kind = UsdValueKind::FloatArray;
    v.tuple_width = width;
    v.floats = std::move(values);
    return v;
}

UsdValue UsdValue::from_ints(std::vector<std::int32_t> values)
{
    UsdValue v;
    v.kind = UsdValueKind::IntArray;
    v.ints = std::move(values);
    return v;
}

const UsdMetadatum *find_metadatum(const UsdMetadata &md, std::string_view key)
{
    for (auto it = md.rbegin(); it != md.rend(); ++it)
        if (it->list_op.empty() && it->key == key)
            return &*it;
    return nullptr;
}

void set_metadatum(UsdMetadata &md, std::string_view key, UsdValue value)
{
    for (UsdMetadatum &m : md) {
        if (m.list_op.empty() && m.key == key) {
            m.value = std::move(value);
            return;
        }
    }
    md.push_back({std::string(), std::string(key), std::move(value)});
}

} // namespace zentile
