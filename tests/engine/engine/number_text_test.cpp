// The engine's float text against std::to_chars(double, general, 6), the text
// the remapped OBJ files carried before.

#include "nodrix_number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string fast_text(float v)
{
    char buf[nodrix::general6_capacity];
    return std::string(buf, nodrix::format_general6(buf, v));
}

std::string standard_text(float v)
{
    char buf[64];
    return std::string(
        buf, std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general, 6).ptr);
}

float from_bits(uint32_t b)
{
    float v = 0.0f;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

TEST(EngineNumberText, TableOfValuesGivesTheStandardText)
{
    struct Case
    {
        float value;
        const char *text;
    };
    const Case cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {-2.5f, "-2.5"},
        {0.1f, "0.1"},
        {0.0001f, "0.0001"},
        {0.00001f, "1e-05"},
        {123456.0f, "123456"},
        {999999.5f, "1e+06"},
        {1000000.0f, "1e+06"},
        {1234567.0f, "1.23457e+06"},
        {0.333333343f, "0.333333"},
        {9.999995f, "9.99999"},
        {9.9999952f, "10"},
        {1e-30f, "1e-30"},
        {3.4028235e38f, "3.40282e+38"},
        {1.17549435e-38f, "1.17549e-38"},
        {1.4e-45f, "1.4013e-45"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {0.125f, "0.125"},
        {1.0000005f, "1"},
        {2.0000005f, "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fast_text(c.value), standard_text(c.value));
    }
    EXPECT_EQ(fast_text(std::numeric_limits<float>::quiet_NaN()),
              standard_text(std::numeric_limits<float>::quiet_NaN()));
}

// Random bit patterns cover every exponent; the rest the values an OBJ holds, and
// numbers one step either side of six-digit rounding points.
TEST(EngineNumberText, RandomValuesGiveTheStandardText)
{
    std::mt19937 rng(26);
    int mismatches = 0;
    const auto check = [&](float v) {
        if (fast_text(v) != standard_text(v) && ++mismatches <= 10)
            ADD_FAILURE() << "value " << standard_text(v) << " (" << std::hexfloat << v << ") gives "
                          << fast_text(v);
    };
    for (int i = 0; i < 400000; ++i)
        check(from_bits(static_cast<uint32_t>(rng())));
    std::uniform_real_distribution<float> model(-1000.0f, 1000.0f);
    for (int i = 0; i < 400000; ++i)
        check(model(rng));
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<int> six(100000, 999999);
    for (int i = 0; i < 100000; ++i) {
        const double midpoint = (six(rng) + 0.5) * std::pow(10.0, exponent(rng) - 5);
        const float f = static_cast<float>(midpoint);
        check(f);
        check(std::nextafter(f, 0.0f));
        check(std::nextafter(f, 1e30f));
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
