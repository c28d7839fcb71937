// Decoding of crate arrays (raw and compressed) into typed stage arrays.

#include "core/usd/crate_layer.h"

#include <cmath>
#include <cstring>

namespace zentile {

namespace {

// The low 48 bits of a value rep hold the file offset of its data; array_value reads the
// compression flag from bit 61, above them.
constexpr std::uint64_t kPayloadMask = (std::uint64_t(1) << 48) - 1;

// One raw component of size bytes (2 half, 4 float, 8 double) at p.
double raw_real(const char *p, int bytes)
{
    // Copies through memcpy because p can sit at any offset in the file and need not be aligned.
    if (bytes == 2) {
        std::uint16_t h = 0;
        std::memcpy(&h, p, 2);
        return crate_half_to_float(h);
    }
    if (bytes == 4) {
        float f = 0;
        std::memcpy(&f, p, 4);
        return f;
    }
    double d = 0;
    std::memcpy(&d, p, 8);
    return d;
}

} // namespace

float crate_half_to_float(std::uint16_t h)
{
    // Splits the half into 1 sign, 5 exponent and 10 mantissa bits. Exponent 0 covers zero and
    // subnormals, 31 infinity and NaN; others gain the implicit leading bit 0x400. For example,
    // 0x3C00 has exponent 15 and mantissa 0, so 1024 * 2^-10 = 1.
    const std::uint32_t sign = (h >> 15) & 1u, exp = (h >> 10) & 0x1fu, mant = h & 0x3ffu;
    float v;
    if (exp == 0)
        v = std::ldexp(static_cast<float>(mant), -24);
    else if (exp == 31)
        v = mant ? std::nanf("") : INFINITY;
    else
        v = std::ldexp(static_cast<float>(mant | 0x400u), static_cast<int>(exp) - 25);
    return sign ? -v : v;
}

CrateShape crate_shape(int type)
{
    if (type >= 13 && type <= 15) {
        // Types 13, 14 and 15 are square matrices of side 2, 3 and 4, stored as doubles.
        const int n = type - 11;
        return {n * n, 8, false, false, n};
    }
    if (type >= 16 && type <= 18)
        return {4, type == 16 ? 8 : type == 17 ? 4 : 2, false, true, 0};
    if (type >= 19 && type <= 30) {
        // Vector types run in groups of four per width, one for each component kind. Type 25 gives
        // (25 - 19) % 4 = 2, a half, and 2 + 6 / 4 = 3 components.
        const int kind = (type - 19) % 4; // d f h i
        return {2 + (type - 19) / 4, kind == 0 ? 8 : kind == 2 ? 2 : 4, kind == 3, false, 0};
    }
    return {};
}

template <typename T>
void CrateLayer::float_elements(int type, CrateCursor &c, std::uint64_t n, bool packed,
                                std::vector<T> &out) const
{
    const int es = type == 7 ? 2 : type == 8 ? 4 : 8;
    if (packed && _minor >= 6) {
        const std::uint8_t code = c.u8();
        if (code == 'i') {
            read_int_block_into(c, n, false, out);
            return;
        }
        if (code != 't')
            fail("unknown float array coding " + std::to_string(code));
        const std::uint32_t lut_size = c.u32();
        if (lut_size > n || lut_size > c.left() / static_cast<std::size_t>(es))
            fail("float array table of " + std::to_string(lut_size) + " entries out of range");
        const std::string_view raw = c.bytes(std::uint64_t(lut_size) * static_cast<std::uint64_t>(es));
        std::vector<T> lut(lut_size);
        for (std::uint32_t i = 0; i < lut_size; ++i)
            lut[i] = static_cast<T>(raw_real(raw.data() + std::size_t(i) * std::size_t(es), es));
        std::vector<std::int32_t> idx;
        read_int_block_into(c, n, false, idx);
        reserve_large(out, idx.size());
        out.resize(idx.size());
        for (std::size_t i = 0; i < idx.size(); ++i) {
            const auto k = static_cast<std::uint32_t>(idx[i]);
            if (k >= lut_size)
                fail("float array index " + std::to_string(k) + " outside its table");
            out[i] = lut[k];
        }
        return;
    }
    if (n > c.left() / static_cast<std::size_t>(es))
        fail("array of " + std::to_string(n) + " values runs past the end of the file");
    const std::string_view raw = c.bytes(n * static_cast<std::uint64_t>(es));
    reserve_large(out, static_cast<std::size_t>(n));
    out.resize(static_cast<std::size_t>(n));
    if (n == 0)
        return;
    if (es == int(sizeof(T))) {
        std::memcpy(out.data(), raw.data(), raw.size());
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<T>(raw_real(raw.data() + i * std::size_t(es), es));
}

UsdValue CrateLayer::array_value(std::uint64_t rep) const
{
    const int type = rep_type(rep);
    const std::uint64_t payload = rep & kPayloadMask;
    UsdValue v;
    // element layout: vectors, matrices, quaternions
    const CrateShape shape = crate_shape(type);
    const int width = shape.components ? shape.components : 1;
    const int bytes = shape.bytes;
    const bool integer = shape.integer, quat = shape.quat;
    v.tuple_width = width;
    switch (type) {
    case 1:
    case 10:
    case 11:
    case 12:
    case 57:
        v.kind = UsdValueKind::List;
        break;
    case 2:
    case 3:
        v.kind = UsdValueKind::IntArray;
        break;
    case 4:
    case 5:
    case 6:
        v.kind = UsdValueKind::Int64Array;
        break;
    case 7:
    case 8:
        v.kind = UsdValueKind::FloatArray;
        break;
    case 9:
    case 56:
        v.kind = UsdValueKind::DoubleArray;
        break;
    default:
        if (bytes == 0)
            return UsdValue(); // not an array type
        v.kind = integer      ? UsdValueKind::IntArray
                 : bytes == 8 ? UsdValueKind::DoubleArray
                              : UsdValueKind::FloatArray;
    }
    if (payload == 0)
        return v;
    CrateCursor c = cursor_at(payload);
    std::uint64_t n = 0;
    if (_minor < 5) {
        (void)c.u32();
        n = c.u32();
    } else if (_minor < 7) {
        n = c.u32();
    } else {
        n = c.u64();
    }
    if (n > _options.max_array_elements || n > _options.max_array_elements / std::uint64_t(width))
        fail("array of " + std::to_string(n) + " elements is larger than allowed");
    spend(n * std::uint64_t(width));
    const bool packed = ((rep >> 61) & 1) && n >= 16 && _minor >= 5;
    auto need_raw = [&](std::uint64_t elem_bytes) {
        if (n > c.left() / elem_bytes)
            fail("array of " + std::to_string(n) + " elements runs past the end of the file");
    };
    switch (type) {
    case 1:
    case 2: {
        need_raw(1);
        const std::string_view raw = c.bytes(n);
        for (char b : raw) {
            if (type == 1)
                v.items.push_back(UsdValue::from_bool(b != 0));
            else
                v.ints.push_back(static_cast<unsigned char>(b));
        }
        return v;
    }
    case 3:
        if (packed) {
            read_int_block_into(c, n, false, v.ints);
        } else {
            need_raw(4);
            reserve_large(v.ints, static_cast<std::size_t>(n));
            v.ints.resize(static_cast<std::size_t>(n));
            for (auto &x : v.ints)
                x = static_cast<std::int32_t>(c.u32());
        }
        return v;
    case 4:
    case 5:
    case 6: {
        const bool wide = type >= 5;
        std::vector<std::int64_t> vals;
        if (packed) {
            read_int_block_into(c, n, wide, vals);
        } else {
            need_raw(wide ? 8 : 4);
            reserve_large(vals, static_cast<std::size_t>(n));
            vals.resize(static_cast<std::size_t>(n));
            for (auto &x : vals)
                x = wide ? static_cast<std::int64_t>(c.u64())
                         : (type == 3 ? static_cast<std::int64_t>(static_cast<std::int32_t>(c.u32()))
                                      : static_cast<std::int64_t>(c.u32()));
        }
        if (type == 4)
            for (auto &x : vals)
                x = static_cast<std::uint32_t>(x);
        v.int64s = std::move(vals);
        return v;
    }
    case 7:
    case 8:
        float_elements(type, c, n, packed, v.floats);
        return v;
    case 9:
        float_elements(type, c, n, packed, v.doubles);
        return v;
    case 56:
        float_elements(9, c, n, false, v.doubles);
        return v;
    case 10:
    case 11:
    case 12:
    case 57: {
        need_raw(4);
        v.items.reserve(static_cast<std::size_t>(n));
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint32_t k = c.u32();
            UsdValue item = UsdValue::from_string(type == 11 ? token(k) : string_at(k));
            if (type == 12)
                item.kind = UsdValueKind::Asset;
            v.items.push_back(std::move(item));
        }
        return v;
    }
    default:
        break;
    }
    need_raw(std::uint64_t(width) * std::uint64_t(bytes));
    const std::string_view raw = c.bytes(n * std::uint64_t(width) * std::uint64_t(bytes));
    const std::size_t total = static_cast<std::size_t>(n) * std::size_t(width);
    if (total == 0)
        return v;
    const char *p = raw.data();
    if (integer) {
        reserve_large(v.ints, total);
        v.ints.resize(total);
        std::memcpy(v.ints.data(), p, total * 4);
    } else if (bytes == 8) {
        reserve_large(v.doubles, total);
        v.doubles.resize(total);
        std::memcpy(v.doubles.data(), p, total * 8);
    } else if (bytes == 4) {
        reserve_large(v.floats, total);
        v.floats.resize(total);
        std::memcpy(v.floats.data(), p, total * 4);
    } else {
        reserve_large(v.floats, total);
        v.floats.resize(total);
        for (std::size_t i = 0; i < total; ++i)
            v.floats[i] = crate_half_to_float(static_cast<std::uint16_t>(
                static_cast<unsigned char>(p[2 * i]) | (static_cast<unsigned char>(p[2 * i + 1]) << 8)));
    }
    if (quat) { // stored i j k real, kept real first as the text form writes them
        auto rotate = [](auto &vec) {
            for (std::size_t i = 0; i + 3 < vec.size(); i += 4) {
                const auto r = vec[i + 3];
                vec[i + 3] = vec[i + 2];
                vec[i + 2] = vec[i + 1];
                vec[i + 1] = vec[i];
                vec[i] = r;
            }
        };
        rotate(v.floats);
        rotate(v.doubles);
    }
    return v;
}

} // namespace zentile
