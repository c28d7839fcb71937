#include "stage_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zentile::test {

namespace {

bool is_number(const UsdValue &v)
{
    return v.kind == UsdValueKind::Bool || v.kind == UsdValueKind::Int || v.kind == UsdValueKind::Real;
}

double number_of(const UsdValue &v)
{
    if (v.kind == UsdValueKind::Bool)
        return v.boolean ? 1.0 : 0.0;
    if (v.kind == UsdValueKind::Int)
        return static_cast<double>(v.integer);
    return v.real;
}

bool close(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

template <typename T>
bool same_numbers(const std::vector<T> &a, const std::vector<T> &b, std::string *why)
{
    if (a.size() != b.size()) {
        *why = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!close(static_cast<double>(a[i]), static_cast<double>(b[i]))) {
            *why = "element " + std::to_string(i) + ": " + std::to_string(double(a[i])) + " and " +
                   std::to_string(double(b[i]));
            return false;
        }
    return true;
}

// A one-item list and its item are the same statement (`rel r = </a>` and `[</a>]`).
const UsdValue &unwrap(const UsdValue &v)
{
    return v.kind == UsdValueKind::List && v.items.size() == 1 ? v.items[0] : v;
}

std::string md_key(const UsdMetadatum &m)
{
    return m.list_op + " " + m.key;
}

void expect_same_metadata(const UsdMetadata &a, const UsdMetadata &b, const std::string &where)
{
    std::vector<std::string> ka, kb;
    for (const auto &m : a)
        ka.push_back(md_key(m));
    for (const auto &m : b)
        kb.push_back(md_key(m));
    std::sort(ka.begin(), ka.end());
    std::sort(kb.begin(), kb.end());
    EXPECT_EQ(ka, kb) << where << ": metadata keys";
    for (const auto &m : a)
        for (const auto &n : b)
            if (md_key(m) == md_key(n)) {
                std::string why;
                EXPECT_TRUE(same_value(m.value, n.value, &why)) << where << " " << m.key << ": " << why;
            }
}

void expect_same_prim(const UsdPrim &a, const UsdPrim &b, const std::map<std::string, std::string> &renames)
{
    const std::string where = a.path();
    SCOPED_TRACE(where);
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.specifier(), b.specifier());
    EXPECT_EQ(a.type_name(), b.type_name());
    expect_same_metadata(a.metadata(), b.metadata(), where);
    // attributes by name, order aside
    std::vector<std::string> na, nb;
    for (const auto &x : a.attributes())
        na.push_back(x.name);
    for (const auto &x : b.attributes()) {
        const auto r = renames.find(x.name);
        nb.push_back(r == renames.end() ? x.name : r->second);
    }
    std::sort(na.begin(), na.end());
    std::sort(nb.begin(), nb.end());
    EXPECT_EQ(na, nb) << where << ": attribute names";
    for (const auto &x : b.attributes()) {
        const auto r = renames.find(x.name);
        const UsdAttribute *y = a.find_attribute(r == renames.end() ? x.name : r->second);
        if (!y)
            continue;
        const std::string w = where + "." + y->name;
        EXPECT_EQ(y->type_name, x.type_name) << w;
        EXPECT_EQ(y->custom, x.custom) << w;
        EXPECT_EQ(y->variability, x.variability) << w;
        std::string why;
        EXPECT_TRUE(same_value(y->default_value, x.default_value, &why)) << w << ": " << why;
        EXPECT_EQ(y->connection_list_op, x.connection_list_op) << w;
        EXPECT_TRUE(same_value(y->connections, x.connections, &why)) << w << " connect: " << why;
        ASSERT_EQ(y->time_samples.size(), x.time_samples.size()) << w;
        for (std::size_t i = 0; i < x.time_samples.size(); ++i) {
            EXPECT_TRUE(close(y->time_samples[i].time, x.time_samples[i].time)) << w;
            EXPECT_TRUE(same_value(y->time_samples[i].value, x.time_samples[i].value, &why))
                << w << " sample " << i << ": " << why;
        }
        expect_same_metadata(y->metadata, x.metadata, w);
    }
    ASSERT_EQ(a.relationships().size(), b.relationships().size()) << where;
    for (const auto &x : b.relationships()) {
        const UsdRelationship *y = a.find_relationship(x.name);
        ASSERT_NE(y, nullptr) << where << ": relationship " << x.name;
        std::string why;
        EXPECT_EQ(y->list_op, x.list_op) << x.name;
        EXPECT_EQ(y->custom, x.custom) << x.name;
        EXPECT_TRUE(same_value(y->targets, x.targets, &why)) << x.name << ": " << why;
        expect_same_metadata(y->metadata, x.metadata, where + "." + x.name);
    }
    ASSERT_EQ(a.variant_sets().size(), b.variant_sets().size()) << where;
    for (std::size_t i = 0; i < a.variant_sets().size(); ++i) {
        const auto &sa = a.variant_sets()[i];
        const auto &sb = b.variant_sets()[i];
        EXPECT_EQ(sa.name, sb.name);
        ASSERT_EQ(sa.variants.size(), sb.variants.size()) << where << " set " << sa.name;
        for (std::size_t k = 0; k < sa.variants.size(); ++k) {
            EXPECT_EQ(sa.variants[k].name, sb.variants[k].name);
            expect_same_metadata(sa.variants[k].metadata, sb.variants[k].metadata,
                                 where + "{" + sa.name + "=" + sa.variants[k].name + "}");
            expect_same_prim(*sa.variants[k].body, *sb.variants[k].body, renames);
        }
    }
    ASSERT_EQ(a.children().size(), b.children().size()) << where << ": child count";
    for (std::size_t i = 0; i < a.children().size(); ++i)
        expect_same_prim(*a.children()[i], *b.children()[i], renames);
}

} // namespace

bool same_value(const UsdValue &a0, const UsdValue &b0, std::string *why)
{
    const UsdValue &a = unwrap(a0);
    const UsdValue &b = unwrap(b0);
    if (is_number(a) && is_number(b)) {
        if (close(number_of(a), number_of(b)))
            return true;
        *why = std::to_string(number_of(a)) + " and " + std::to_string(number_of(b));
        return false;
    }
    if (a.kind != b.kind) {
        *why = "kinds " + std::to_string(int(a.kind)) + " and " + std::to_string(int(b.kind));
        return false;
    }
    if (a.text != b.text || a.target != b.target) {
        *why = "\"" + a.text + a.target + "\" and \"" + b.text + b.target + "\"";
        return false;
    }
    if (a.tuple_width != b.tuple_width && a.array_size() + b.array_size() > 0) {
        *why = "tuple widths";
        return false;
    }
    if (!same_numbers(a.floats, b.floats, why) || !same_numbers(a.doubles, b.doubles, why) ||
        !same_numbers(a.ints, b.ints, why) || !same_numbers(a.int64s, b.int64s, why))
        return false;
    if (a.items.size() != b.items.size()) {
        *why = "item counts";
        return false;
    }
    for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!same_value(a.items[i], b.items[i], why))
            return false;
    if (a.entries.size() != b.entries.size()) {
        *why = "entry counts";
        return false;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        if (a.entries[i].key != b.entries[i].key) {
            *why = "keys " + a.entries[i].key + " and " + b.entries[i].key;
            return false;
        }
        if (!same_value(a.entries[i].value, b.entries[i].value, why))
            return false;
    }
    if (a.samples.size() != b.samples.size()) {
        *why = "sample counts";
        return false;
    }
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        if (!close(a.samples[i].time, b.samples[i].time) ||
            !same_value(a.samples[i].value, b.samples[i].value, why))
            return false;
    return true;
}

void expect_same_stage(const UsdStage &a, const UsdStage &b, const std::map<std::string, std::string> &renames)
{
    expect_same_metadata(a.layer_metadata(), b.layer_metadata(), "layer");
    expect_same_prim(a.pseudo_root(), b.pseudo_root(), renames);
}

} // namespace zentile::test
