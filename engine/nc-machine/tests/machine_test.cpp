#include <gtest/gtest.h>

#include "tarn/machine/machine.hpp"

namespace tarn {
namespace {

TEST(CalibrationLabel, AllLevelsAndLanguages) {
    struct Case {
        CalibrationLevel level;
        std::string_view zh, en, ja;
    };
    const Case cases[] = {
        {CalibrationLevel::T0, "T0 控制器族預設", "T0 controller-family default", "T0 制御装置ファミリ既定値"},
        {CalibrationLevel::T1, "T1 參數檔", "T1 parameter file", "T1 パラメータファイル"},
        {CalibrationLevel::T2, "T2 實測校正", "T2 probed", "T2 実測校正"},
        {CalibrationLevel::T3, "T3 歷史回歸", "T3 historical regression", "T3 実績回帰"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calibration_label(c.level, Lang::ZhHant), c.zh);
        EXPECT_EQ(calibration_label(c.level, Lang::En), c.en);
        EXPECT_EQ(calibration_label(c.level, Lang::Ja), c.ja);
        // Any other language byte reads as Japanese.
        EXPECT_EQ(calibration_label(c.level, static_cast<Lang>(7)), c.ja);
    }
}

TEST(ToolRef, DisplayAndEquality) {
    EXPECT_EQ(ToolRef::number(12).display(), "T12");
    EXPECT_EQ(ToolRef::named("end mill 6").display(), "T=\"end mill 6\"");
    EXPECT_NE(ToolRef::number(12), ToolRef::named("12"));
    EXPECT_EQ(ToolRef::named("a"), ToolRef::named("a"));
}

TEST(Machine, RecordDefaults) {
    const Machine m;
    EXPECT_EQ(m.non_cutting.tool_change, 4.0);
    EXPECT_EQ(m.non_cutting.spindle_accel_rpm_per_s, 3000.0);
    EXPECT_EQ(m.non_cutting.spindle_orient, 0.8);
    EXPECT_EQ(m.non_cutting.program_overhead, 2.0);
    EXPECT_EQ(m.canned.peck_clearance, 1.0);
    EXPECT_EQ(m.canned.high_speed_retract, 1.0);
    EXPECT_EQ(m.canned.tap_return_feed_factor, 1.0);
    EXPECT_EQ(Kinematics{}.spindle_dir, (Vec3{0.0, 0.0, -1.0}));
}

TEST(Machine, JointKindFollowsTheVariant) {
    Joint joint;
    joint.motion = RotaryJoint{4, Vec3{0.0, 1.0, 0.0}, Vec3{0.0, 0.0, 150.0}};
    EXPECT_EQ(joint.kind(), JointKind::Rotary);
    EXPECT_EQ(joint.axis(), std::optional<std::size_t>(4));
    EXPECT_EQ(joint.pivot(), (Vec3{0.0, 0.0, 150.0}));
    joint.motion = OffsetJoint{Vec3{1.0, 2.0, 3.0}};
    EXPECT_EQ(joint.kind(), JointKind::Offset);
    EXPECT_FALSE(joint.axis().has_value());
    EXPECT_EQ(joint.vector(), (Vec3{1.0, 2.0, 3.0}));
}

}  // namespace
}  // namespace tarn
