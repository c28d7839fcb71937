#include "core/util/timestamp.h"

#include "../../support/test_support.h"

#include <gtest/gtest.h>

using namespace zentile;
using test::local_time;

TEST(LocalTimestamp, OneFormForEveryWriter)
{
    struct Case
    {
        std::chrono::system_clock::time_point t;
        char sep;
        const char *expected;
    };
    const Case cases[] = {
        {local_time(2026, 3, 4, 5, 6, 7, 0), 'T', "2026-03-04T05:06:07"},
        {local_time(2026, 3, 4, 5, 6, 7, 42), ' ', "2026-03-04 05:06:07.000042"},
        {local_time(1969, 12, 31, 23, 59, 59, 500000), 'T', "1969-12-31T23:59:59.500000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(local_timestamp(c.t, c.sep), c.expected);
    }
}
