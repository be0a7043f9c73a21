#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tarn/toolpath/layout.hpp"
#include "tarn/toolpath/recorder.hpp"

namespace tarn {
namespace {

struct Step {
    double x, y, z;
    std::uint32_t line;
    TimeClass time_class = TimeClass::Cutting;
    std::uint32_t tool = 5;
    float feed = 600.0f;
};

PathSample sample_at(const Step& s, double time) {
    PathSample p;
    p.time = time;
    p.axes = {s.x, s.y, s.z, 0.0, 0.0, 0.0};
    p.tip = {s.x, s.y, s.z};
    p.tool_axis = {0.0, 0.0, 1.0};
    p.tool = s.tool;
    p.feed = s.feed;
    p.spindle = 8000.0f;
    p.source.line = s.line;
    p.time_class = s.time_class;
    return p;
}

// After a finish, four collinear samples from x0 on, each of its own source
// line, then a finish again; answers the size before them.
std::size_t push_four_lines(DecimatedTrajectory& t, double x0) {
    t.finish();
    const std::size_t before = t.size();
    for (int k = 0; k < 4; ++k) {
        t.push(sample_at({x0 + k, 10, 0, static_cast<std::uint32_t>(k + 1)}, x0 + k));
    }
    t.finish();
    return before;
}

// Pushes the steps one second apart, finishes, returns the kept X values.
std::vector<float> record(const std::vector<Step>& steps, DecimatedTrajectory& t) {
    double time = 0.0;
    for (const Step& s : steps) t.push(sample_at(s, time++));
    t.finish();
    std::vector<float> xs;
    for (const auto& p : t.points()) xs.push_back(p[0]);
    return xs;
}

struct MergeCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<float> kept_x;
};

TEST(DecimatedTrajectory, MergesByRunAndAttributes) {
    constexpr TimeClass kRapid = TimeClass::Rapid;
    constexpr TimeClass kIdle = TimeClass::Idle;
    std::vector<Step> straight;
    for (int i = 0; i <= 100; ++i) straight.push_back({i * 0.1, 0, 0, 3});
    const MergeCase cases[] = {
        {"collinear pieces of one block", straight, {0.0f, 10.0f}},
        {"collinear moves of two lines keep the joint",
         {{0, 0, 0, 1}, {5, 0, 0, 1}, {5, 0, 0, 2}, {10, 0, 0, 2}},
         {0.0f, 5.0f, 10.0f}},
        {"0.019 mm off the run is merged", {{0, 0, 0, 1}, {5, 0.019, 0, 1}, {10, 0, 0, 1}}, {0.0f, 10.0f}},
        {"0.021 mm off the run is kept",
         {{0, 0, 0, 1}, {5, 0.021, 0, 1}, {10, 0, 0, 1}},
         {0.0f, 5.0f, 10.0f}},
        {"start of the next move drops on the kept end",
         {{0, 0, 0, 1}, {10, 0, 0, 1}, {10, 0, 0, 2}, {10, 10, 0, 2}},
         {0.0f, 10.0f, 10.0f}},
        {"start of a rapid move stays on the kept end",
         {{0, 0, 0, 1}, {10, 0, 0, 1}, {10, 0, 0, 2, kRapid}, {10, 10, 0, 2, kRapid}},
         {0.0f, 10.0f, 10.0f, 10.0f}},
        {"event samples stay apart from motion",
         {{0, 0, 0, 1},
          {10, 0, 0, 1},
          {10, 0, 0, 1, kIdle, 0, 0.0f},
          {10, 0, 0, 1, kIdle, 0, 0.0f},
          {10, 0, 0, 1},
          {20, 0, 0, 1}},
         {0.0f, 10.0f, 10.0f, 10.0f, 10.0f, 20.0f}},
        {"changed feed keeps the joint",
         {{0, 0, 0, 1}, {5, 0, 0, 1, TimeClass::Cutting, 5, 600.0f}, {10, 0, 0, 1, TimeClass::Cutting, 5, 900.0f}},
         {0.0f, 5.0f, 10.0f}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecimatedTrajectory t;
        EXPECT_EQ(record(c.steps, t), c.kept_x);
        EXPECT_EQ(t.tolerance(), 0.02);
        const std::size_t n = t.size();
        EXPECT_TRUE(t.tool_axes().size() == n && t.classes().size() == n && t.causes().size() == n &&
                    t.lines().size() == n && t.times().size() == n && t.distances().size() == n &&
                    t.attributes().size() == n && t.axis_positions().size() == n);
    }
}

TEST(DecimatedTrajectory, FirstSampleIsKeptAtOnceAndLastOnFinish) {
    DecimatedTrajectory t;
    t.push(sample_at({1, 2, 3, 4}, 0.0));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t.points()[0], (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(t.lines()[0], 4u);
    t.push(sample_at({2, 2, 3, 5}, 1.5));
    EXPECT_EQ(t.size(), 1u);  // still the candidate end of the run
    t.finish();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t.times()[1], 1.5);
    EXPECT_EQ(t.lines()[1], 5u);
    t.finish();  // nothing pending any more
    EXPECT_EQ(t.size(), 2u);
}

TEST(DecimatedTrajectory, DistanceCountsAllSixAxes) {
    DecimatedTrajectory t;
    PathSample a = sample_at({0, 0, 0, 1}, 0.0);
    PathSample b = a;
    b.axes = {3.0, 0.0, 0.0, 4.0, 0.0, 0.0};  // 4 degrees of A count as 4
    b.time = 1.0;
    PathSample bad = b;
    bad.axes[1] = std::numeric_limits<double>::quiet_NaN();
    bad.time = 2.0;
    t.push(a);
    t.push(b);
    EXPECT_DOUBLE_EQ(t.distance(), 5.0);
    t.push(bad);  // an unreadable position adds no travel
    t.push(b);
    EXPECT_DOUBLE_EQ(t.distance(), 5.0);
    t.finish();
    EXPECT_DOUBLE_EQ(t.distances().back(), 5.0);
}

// A zigzag whose teeth stand 0.03 mm proud: every point survives the
// starting tolerance, every other one goes at 0.04 mm.
PathSample zigzag(std::size_t i) {
    return sample_at({static_cast<double>(i), (i % 2) ? 0.03 : 0.0, 0, 1}, static_cast<double>(i));
}

TEST(DecimatedTrajectory, FullListIsThinnedBeforeTheNextPoint) {
    DecimatedTrajectory t;
    std::size_t i = 0;
    while (t.size() < t.budget()) t.push(zigzag(i++));
    EXPECT_EQ(t.tolerance(), 0.02);
    EXPECT_EQ(t.passes(), 0u);
    t.push(zigzag(i++));
    EXPECT_EQ(t.tolerance(), 0.04);
    EXPECT_EQ(t.passes(), 1u);
    EXPECT_LT(t.size(), t.budget() / 2 + 10);
    EXPECT_EQ(t.times().front(), 0.0);

    // Thinning by distance alone asks nothing less of the attributes:
    // collinear pieces of different lines still keep their joints.
    const std::size_t before = push_four_lines(t, static_cast<double>(i));
    EXPECT_EQ(t.size(), before + 4);
}

TEST(DecimatedTrajectory, LineChangesRelaxToModeOneAtTheOldTolerance) {
    // Every point has its own source line, so mode 0 cannot thin at all; the
    // doubling that bought nothing is taken back before mode 1 doubles once.
    DecimatedTrajectory t;
    auto lined = [](std::size_t i) {
        return sample_at({static_cast<double>(i), (i % 2) ? 0.03 : 0.0, 0,
                          static_cast<std::uint32_t>(i + 1)},
                         static_cast<double>(i));
    };
    std::size_t i = 0;
    while (t.size() < t.budget()) t.push(lined(i++));
    t.push(lined(i++));
    EXPECT_EQ(t.tolerance(), 0.04);
    EXPECT_EQ(t.passes(), 1u);
    EXPECT_EQ(t.size(), 3u);  // first, last of the old list, new point
    EXPECT_EQ(t.times()[1], static_cast<double>(i - 3));  // the old list's last point

    // Mode 1 governs push as well: collinear pieces of different lines merge.
    const double x0 = static_cast<double>(i);
    const std::size_t before = push_four_lines(t, x0);
    ASSERT_EQ(t.size(), before + 2);
    EXPECT_EQ(t.points().back()[0], static_cast<float>(x0 + 3));
    EXPECT_EQ(t.lines().back(), 4u);
}

TEST(DecimatedTrajectory, MillionsOfSamplesStayWithinBudget) {
    // Scattered points with changing tools, classes, causes and lines: the
    // recorder has to double, relax and thin again and again.
    DecimatedTrajectory t;
    constexpr std::size_t kSamples = 3000000;
    std::uint64_t state = 12345;
    auto next = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    };
    std::size_t largest = 0;
    PathSample last;
    for (std::size_t i = 0; i < kSamples; ++i) {
        const std::uint32_t r = next();
        Step s{(r % 1000) * 0.1, ((r >> 10) % 1000) * 0.1, ((r >> 20) % 100) * 0.1,
               static_cast<std::uint32_t>(i / 3 + 1), static_cast<TimeClass>(r % 3), (r >> 5) % 2 + 1};
        last = sample_at(s, static_cast<double>(i));
        t.set_current_cause(static_cast<LimitCause>((r >> 7) % 6));
        t.push(last);
        if (t.size() > largest) largest = t.size();
    }
    t.finish();
    EXPECT_LE(largest, t.budget());
    EXPECT_LE(t.size(), t.budget());
    EXPECT_GT(t.passes(), 0u);
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t.times().front(), 0.0);
    EXPECT_EQ(t.lines().front(), 1u);
    EXPECT_EQ(t.times().back(), static_cast<double>(kSamples - 1));
    EXPECT_EQ(t.lines().back(), last.source.line);
    EXPECT_EQ(t.points().back()[0], static_cast<float>(last.tip[0]));
    EXPECT_EQ(t.distances().back(), t.distance());
    for (std::size_t k = 1; k < t.size(); ++k) {
        ASSERT_LT(t.times()[k - 1], t.times()[k]);
        ASSERT_LE(t.distances()[k - 1], t.distances()[k]);
        ASSERT_LT(static_cast<unsigned>(t.classes()[k]), 3u);
        ASSERT_LT(static_cast<unsigned>(t.causes()[k]), 6u);
    }
    const std::vector<std::uint8_t> bytes = encode_trajectory(t);
    EXPECT_EQ(bytes.size(), t.size() * TRAJECTORY_STRIDE);
}

TEST(DecimatedTrajectory, UnthinnablePathRelaxesToHalving) {
    // Huge zigzag, tool, line and class changing at every point: no merge is
    // possible in any mode, so the list is halved.
    DecimatedTrajectory t;
    auto hard = [](std::size_t i) {
        Step s{static_cast<double>(i), (i % 2) ? 1000.0 : 0.0, 0, static_cast<std::uint32_t>(i + 1),
               (i % 2) ? TimeClass::Rapid : TimeClass::Cutting, static_cast<std::uint32_t>(i % 2 + 1)};
        return sample_at(s, static_cast<double>(i));
    };
    std::size_t i = 0;
    while (t.size() < t.budget()) t.push(hard(i++));
    t.push(hard(i++));
    EXPECT_EQ(t.passes(), 0u);
    EXPECT_EQ(t.tolerance(), 0.02);
    EXPECT_EQ(t.size(), t.budget() / 2 + 2);  // first, odd indices, new point
    EXPECT_EQ(t.times()[0], 0.0);
    EXPECT_EQ(t.times()[1], 1.0);
    EXPECT_EQ(t.times()[2], 3.0);
    EXPECT_EQ(t.classes()[1], TimeClass::Rapid);  // halving keeps own classes

    // Mode 3 merges on geometry alone; the point kept at a corner takes the
    // class and cause that held most of the time since the last kept point.
    const double t0 = static_cast<double>(i) + 10.0;
    t.set_current_cause(LimitCause::ProgrammedFeed);
    t.push(sample_at({2e6, 100, 0, 1}, t0));                              // far corner, kept later
    t.push(sample_at({2e6, 0, 0, 1, TimeClass::Rapid}, t0 + 1));          // 1 s rapid
    t.set_current_cause(LimitCause::Corner);
    t.push(sample_at({2e6, -1, 0, 1, TimeClass::Cutting}, t0 + 11));      // 10 s cutting
    t.push(sample_at({2e6, -2, 0, 1, TimeClass::Idle}, t0 + 12));         // 1 s idle
    const std::size_t before = t.size();
    t.push(sample_at({2e6 + 100, -2, 0, 1, TimeClass::Cutting}, t0 + 13));
    ASSERT_EQ(t.size(), before + 1);
    EXPECT_EQ(t.points().back(), (std::array<float, 3>{2e6f, -2.0f, 0.0f}));
    EXPECT_EQ(t.classes().back(), TimeClass::Cutting);
    EXPECT_EQ(t.causes().back(), LimitCause::Corner);
}

TEST(TrajectorySample, ToolAndAxisEncoding) {
    const std::pair<std::uint32_t, std::uint16_t> tools[] = {
        {0u, 0},          {65278u, 65278},      {65279u, 0xFEFF},     {70000u, 0xFEFF},
        {0xFFFFFEFFu, 0xFEFF}, {0xFFFFFF00u, 0xFF00}, {0xFFFFFF02u, 0xFF02}, {0xFFFFFFFDu, 0xFFFD},
        {0xFFFFFFFEu, 0xFFFE}, {0xFFFFFFFFu, 0xFFFE},
    };
    for (const auto& [code, encoded] : tools) {
        EXPECT_EQ(encode_trajectory_tool(code), encoded) << code;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, std::int16_t> axes[] = {
        {0.0, 0},       {1.0, 32767},  {-1.0, -32767}, {0.5, 16384},
        {-0.5, -16384}, {2.0, 32767},  {-inf, -32767}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [component, encoded] : axes) {
        EXPECT_EQ(encode_tool_axis_component(component), encoded) << component;
    }
}

TEST(TrajectorySample, ByteLayoutIsLittleEndianAndExact) {
    static_assert(TRAJECTORY_STRIDE == 45);
    DecimatedTrajectory t;
    PathSample a = sample_at({1.5, -2.0, 0.25, 7}, 0.0);
    a.axes = {};
    PathSample b;
    b.time = 2.5;
    b.axes = {3.0, 4.0, 0.0, 0.0, 0.0, 0.0};
    b.tip = {1.5, -2.0, 0.25};
    b.tool_axis = {0.0, 0.0, -1.0};
    b.tool = 70000;
    b.feed = 1200.0f;
    b.spindle = 8000.0f;
    b.motion_mode = 1;
    b.plane = 2;
    b.smoothing = 3;
    b.source.line = 9;
    b.time_class = TimeClass::Rapid;
    t.push(a);
    t.set_current_cause(LimitCause::Accel);
    t.push(b);
    t.finish();

    const std::vector<std::uint8_t> bytes = encode_trajectory(t);
    ASSERT_EQ(bytes.size(), 2 * TRAJECTORY_STRIDE);
    const std::vector<std::uint8_t> second = {
        0x00, 0x00, 0xC0, 0x3F,  // x 1.5
        0x00, 0x00, 0x00, 0xC0,  // y -2
        0x00, 0x00, 0x80, 0x3E,  // z 0.25
        0x01,                    // kind: rapid
        0x04,                    // limit: accel
        0x09, 0x00, 0x00, 0x00,  // line 9
        0x00, 0x00, 0x20, 0x40,  // seconds 2.5
        0x00, 0x00, 0xA0, 0x40,  // distance 5
        0xFF, 0xFE,              // tool 70000 -> 0xFEFF
        0x00, 0x00, 0x96, 0x44,  // feed 1200
        0x00, 0x00, 0xFA, 0x45,  // rpm 8000
        0x01, 0x02, 0x03,        // motion mode, plane, smoothing
        0x00, 0x00, 0x00, 0x00,  // axis x, y
        0x01, 0x80,              // axis z -32767
    };
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + TRAJECTORY_STRIDE, bytes.end()), second);
    // The first record: no step before it, its own line, tool 5, axis +Z.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12, bytes.begin() + 26),
              (std::vector<std::uint8_t>{0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytes[26], 5);
    EXPECT_EQ(bytes[27], 0);
    EXPECT_EQ(bytes[43], 0xFF);
    EXPECT_EQ(bytes[44], 0x7F);

    // Appending leaves what is already there alone.
    std::vector<std::uint8_t> out = {0xAB};
    append_trajectory_samples(t, out);
    ASSERT_EQ(out.size(), 1 + 2 * TRAJECTORY_STRIDE);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin() + 1));
}

TEST(TrajectorySample, BackwardTimeEncodesZeroSeconds) {
    DecimatedTrajectory t;
    t.push(sample_at({0, 0, 0, 1}, 5.0));
    t.push(sample_at({10, 0, 0, 1}, 3.0));
    t.push(sample_at({10, 10, 0, 1}, 4.0));
    t.finish();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(trajectory_sample(t, 1).seconds, 0.0f);
    EXPECT_EQ(trajectory_sample(t, 2).seconds, 1.0f);
    EXPECT_EQ(trajectory_sample(t, 2).distance, 10.0f);
    EXPECT_EQ(trajectory_sample(t, 0).seconds, 0.0f);
}

}  // namespace
}  // namespace tarn
