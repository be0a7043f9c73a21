#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "tarn/report/breakdown.hpp"

namespace {

using tarn::Breakdown;
using tarn::TimeClass;

TEST(BreakdownObserve, BooksTimeToTheEarlierStamp) {
    Breakdown b;
    tarn::PathSample s;
    s.time = 1;
    s.time_class = TimeClass::Rapid;
    b.observe(s);
    EXPECT_EQ(b.class_seconds[1], 0);  // one stamp books nothing
    EXPECT_EQ(b.tool_rows.size(), 1u);
    s.time = 3;
    s.time_class = TimeClass::Cutting;
    b.observe(s);
    s.time = 2;  // backwards: nothing booked, but last_time moves
    b.observe(s);
    s.time = 2.5;
    b.observe(s);
    EXPECT_DOUBLE_EQ(b.class_seconds[1], 2);
    EXPECT_DOUBLE_EQ(b.class_seconds[0], 0.5);
    EXPECT_DOUBLE_EQ(b.tool_rows[0].class_seconds[0], 0.5);
    EXPECT_EQ(b.tool_rows[0].stamps, 4u);

    std::optional<tarn::AxisRange> r;
    tarn::widen_range(r, std::nan(""));
    EXPECT_FALSE(r);
    tarn::widen_range(r, 1);
    tarn::widen_range(r, std::nan(""));
    EXPECT_EQ(*r, (tarn::AxisRange{1, 1}));
}

}  // namespace
