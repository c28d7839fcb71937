#include "core/util/numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace zentile;

// Expected values are what Python prints for the same numbers.
TEST(Numbers, FixedAndRoundFollowTheStoredValue)
{
    struct Case
    {
        double x;
        const char *two_decimals;
        double round2;
        double round1;
    };
    const Case cases[] = {
        {0.125, "0.12", 0.12, 0.1},  {0.015, "0.01", 0.01, 0.0},
        {0.505, "0.51", 0.51, 0.5},  {2.675, "2.67", 2.67, 2.7},
        {-0.5, "-0.50", -0.5, -0.5}, {1.005, "1.00", 1.0, 1.0},
        {0.0001, "0.00", 0.0, 0.0},  {123456.5, "123456.50", 123456.5, 123456.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(format_fixed(c.x, 2), c.two_decimals);
        EXPECT_EQ(py_round(c.x, 2), c.round2);
        EXPECT_EQ(py_round(c.x, 1), c.round1);
    }
    EXPECT_EQ(format_fixed(1.0 / 3.0, 6), "0.333333");
    EXPECT_EQ(py_round_int(2.5), 2);
    EXPECT_EQ(py_round_int(3.5), 4);
    EXPECT_EQ(py_round_int(-2.5), -2);
}

TEST(Numbers, ReprAndGeneralForms)
{
    struct Case
    {
        double x;
        const char *repr;
        const char *g;
    };
    const Case cases[] = {
        {1e-05, "1e-05", "1e-05"},
        {1.5e6, "1500000.0", "1.5e+06"},
        {100000.0, "100000.0", "100000"},
        {0.0001, "0.0001", "0.0001"},
        {123456789.0, "123456789.0", "1.23457e+08"},
        {0.5, "0.5", "0.5"},
        {1e16, "1e+16", "1e+16"},
        {-2.5e-7, "-2.5e-07", "-2.5e-07"},
        {1e15, "1000000000000000.0", "1e+15"},
        {0.6872329711914062, "0.6872329711914062", "0.687233"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.repr);
        EXPECT_EQ(repr_double(c.x), c.repr);
        EXPECT_EQ(format_general(c.x), c.g);
    }
}

TEST(Numbers, FloorDivisionAndModulo)
{
    EXPECT_EQ(py_floordiv(-7LL, 2LL), -4);
    EXPECT_EQ(py_mod(-7LL, 2LL), 1);
    EXPECT_EQ(py_floordiv(7LL, -2LL), -4);
    EXPECT_EQ(py_mod(7LL, -2LL), -1);
    EXPECT_EQ(py_floordiv(-7.5, 2.0), -4.0);
    EXPECT_EQ(py_mod(-7.5, 2.0), 0.5);
    EXPECT_EQ(py_floordiv(7.5, -2.0), -4.0);
    EXPECT_EQ(py_mod(7.5, -2.0), -0.5);
    EXPECT_EQ(py_int(-2.7), -2);
    EXPECT_EQ(py_int(2.7), 2);
}

TEST(Numbers, ParsingIsLocaleFree)
{
    // A decimal-comma locale must not change anything (where the machine has one).
    const char *old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");

    EXPECT_EQ(parse_double("1.5"), 1.5);
    EXPECT_EQ(parse_double(" +2.25 "), 2.25);
    EXPECT_EQ(parse_double("-1e-3"), -0.001);
    EXPECT_FALSE(parse_double("1,5"));
    EXPECT_FALSE(parse_double("+-5"));
    EXPECT_FALSE(parse_double(""));
    EXPECT_FALSE(parse_double("1.5x"));
    EXPECT_EQ(parse_int("+42"), 42);
    EXPECT_FALSE(parse_int("4.2"));
    EXPECT_EQ(parse_float("0.1"), 0.1f);
    EXPECT_EQ(format_fixed(1.5, 2), "1.50");

    double d = 0;
    EXPECT_EQ(parse_double_prefix("+3.5/7", d), 4u);
    EXPECT_EQ(d, 3.5);
    EXPECT_EQ(parse_double_prefix("abc", d), 0u);
    std::setlocale(LC_ALL, saved.c_str());
}

namespace {

std::string standard_fixed(double x, int decimals)
{
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

} // namespace

// The integer fast path gives the standard formatter's text on values an OBJ holds,
// on random bit patterns and next to every rounding point.
TEST(Numbers, AppendFixedGivesTheStandardText)
{
    struct Case
    {
        double x;
        int decimals;
    };
    const Case cases[] = {
        {0.0, 6},
        {-0.0, 6},
        {1e-9, 6},
        {-1e-9, 6},
        {0.0000005, 6},
        {0.0000015, 6},
        {-2.5e-7, 6},
        {0.125, 2},
        {2.675, 2},
        {1.0 / 3.0, 6},
        {123456.5, 0},
        {0.5, 0},
        {1.5, 0},
        {-0.5, 0},
        {9.9999995, 6},
        {1e12, 6},
        {1.8e13, 6},
        {9.2e18, 0},
        {1e19, 0},
        {1e300, 3},
        {5e-324, 6},
        {-1234.5678, 4},
        {0.1, 9},
        {1e-320, 9},
        {4503599627370497.0, 6},
        {-1.7976931348623157e308, 9}, // the longest text: 309 digits before the point
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(standard_fixed(c.x, c.decimals));
        std::string out = "v ";
        append_fixed(out, c.x, c.decimals);
        EXPECT_EQ(out, "v " + standard_fixed(c.x, c.decimals));
        EXPECT_EQ(format_fixed(c.x, c.decimals), standard_fixed(c.x, c.decimals));
    }
    EXPECT_EQ(format_fixed(std::nan(""), 6), "nan");
    EXPECT_EQ(format_fixed(-HUGE_VAL, 6), "-inf");

    std::mt19937_64 rng(26);
    std::uniform_real_distribution<double> model(-1000.0, 1000.0);
    std::uniform_int_distribution<int> places(0, 9);
    int mismatches = 0;
    const auto check = [&](double x, int d) {
        std::string out;
        append_fixed(out, x, d);
        if (out != standard_fixed(x, d) && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << x << " with " << d << " decimals gives " << out;
    };
    for (int i = 0; i < 300000; ++i) {
        uint64_t bits = rng();
        double x = 0.0;
        std::memcpy(&x, &bits, sizeof x);
        if (std::isfinite(x) && std::fabs(x) < 1e25)
            check(x, places(rng));
        check(model(rng), 6);
        const int d = places(rng);
        const double midpoint = (static_cast<double>(rng() % 2000000) - 1000000.0 + 0.5) / std::pow(10.0, d);
        check(midpoint, d);
        check(std::nextafter(midpoint, 0.0), d);
        check(std::nextafter(midpoint, 1e30), d);
    }
    EXPECT_EQ(mismatches, 0);
}
