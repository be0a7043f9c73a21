// `tarn machine <file>`: a summary of every section of a machine file and a
// self-check of its joint chain.

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/cli/commands.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/machine_file.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/kinematics/kinematics.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/session/machine_controller.hpp"

namespace tarn::cli {

namespace {

constexpr std::string_view kRowIndent = "            ";      // twelve blanks: axis and model rows
constexpr std::string_view kChainIndent = "              ";  // fourteen blanks: chain rows and the check

std::string_view axis_kind_label(AxisKind kind) { return kind == AxisKind::Rotary ? "旋轉" : "直線"; }

std::string_view chain_label(JointChain chain) { return chain == JointChain::Work ? "工件" : "刀具"; }

void append_header(std::string& out, const Machine& machine) {
    out.append(fill("機台        {} （{}）\n", {machine.name, machine.id}));
    out.append(fill("校正等級    {}\n", {calibration_label(machine.calibration, Lang::ZhHant)}));
}

void append_axes(std::string& out, const Machine& machine) {
    // Column heads stand over their columns by display columns: "jerk" and
    // "到位" end where their right-aligned values end.
    out.append("\n軸          名稱  種類    行程(mm)         快速(mm/min)  切削上限  加速度(mm/s²)          jerk\n");
    for (const Axis& axis : machine.axes) {
        const char letter[1] = {static_cast<char>(axis.letter)};
        out.append(kRowIndent);
        out.append(pad_right(std::string_view(letter, 1), 5));
        out.push_back(' ');
        out.append(pad_to_width(axis_kind_label(axis.kind), 6));
        out.push_back(' ');
        out.append(pad_left(fixed(axis.travel_min, 1), 8));
        out.append(" ~ ");
        out.append(pad_right(fixed(axis.travel_max, 1), 8));
        out.push_back(' ');
        out.append(pad_left(num(axis.rapid_velocity), 10));
        out.push_back(' ');
        out.append(pad_left(num(axis.cut_velocity_max), 9));
        out.push_back(' ');
        out.append(pad_left(num(axis.rapid_accel), 8));
        out.push_back('/');
        out.append(pad_right(num(axis.cut_accel), 8));
        out.push_back(' ');
        out.append(pad_left(num(axis.jerk), 10));
        out.push_back('\n');
    }
}

void append_motion_models(std::string& out, const Machine& machine) {
    out.append("\n平滑模式    索引  級聯  前視  轉角差(mm/min)  圓弧夾制  圓弧下限  段處理(ms)     到位\n");
    for (std::size_t i = 0; i < machine.motion_models.size(); ++i) {
        const MotionModel& model = machine.motion_models[i];
        out.append(kRowIndent);
        out.append(pad_right(format_uint(i), 5));
        out.push_back(' ');
        out.append(pad_right(format_uint(model.cascade), 5));
        out.push_back(' ');
        out.append(pad_right(format_uint(model.lookahead_blocks), 5));
        out.push_back(' ');
        out.append(pad_left(num(model.corner_axis_velocity_delta), 14));
        out.push_back(' ');
        out.append(pad_left(num(model.arc_accel_clamp), 9));
        out.push_back(' ');
        out.append(pad_left(num(model.arc_min_feedrate), 9));
        out.push_back(' ');
        out.append(pad_left(fixed(model.block_processing_time * 1000.0, 3), 11));
        out.push_back(' ');
        const std::string_view in_position = model.in_position_check ? "是" : "否";
        out.append(6 - display_width(in_position), ' ');
        out.append(in_position);
        out.push_back('\n');
    }
}

void append_idle_and_canned(std::string& out, const Machine& machine) {
    const NonCutting& idle = machine.non_cutting;
    out.append(fill("\n停等        換刀 {}s · 主軸升速 {}rpm/s · 主軸定位 {}s · 程式起訖 {}s\n",
                    {fixed(idle.tool_change, 1), num(idle.spindle_accel_rpm_per_s), fixed(idle.spindle_orient, 1),
                     fixed(idle.program_overhead, 1)}));
    const CannedSettings& canned = machine.canned;
    out.append(fill("固定循環    啄鑽間隙 {}mm · 高速啄鑽退刀 {}mm · 攻牙回程倍率 {}\n",
                    {fixed(canned.peck_clearance, 2), fixed(canned.high_speed_retract, 2),
                     fixed(canned.tap_return_feed_factor, 2)}));
}

void append_vector(std::string& out, const Vec3& v) {
    for (std::size_t k = 0; k < 3; ++k) {
        if (k > 0) out.push_back(' ');
        out.append(pad_left(fixed(v[k], 1), 6));
    }
}

// The letter of the axis a joint drives, or "?" when the index names no axis.
std::string axis_letter(const Machine& machine, std::size_t index) {
    if (index >= machine.axes.size()) return "?";
    return std::string(1, static_cast<char>(machine.axes[index].letter));
}

void append_joints(std::string& out, const Machine& machine, const Kinematics& kinematics) {
    out.append("\n運動鏈        關節  鏈    軸  方向                軸心\n");
    for (std::size_t i = 0; i < kinematics.joints.size(); ++i) {
        const Joint& joint = kinematics.joints[i];
        out.append(kChainIndent);
        out.append(pad_right(format_uint(i), 5));
        out.push_back(' ');
        out.append(chain_label(joint.chain));
        out.append("  ");
        // An offset joint drives no axis: "--" stands in its column.
        const std::optional<std::size_t> axis = joint.axis();
        out.append(pad_right(axis ? axis_letter(machine, *axis) : std::string("--"), 3));
        out.push_back(' ');
        append_vector(out, joint.vector());
        if (joint.kind() == JointKind::Rotary) {
            const Vec3 pivot = joint.pivot();
            out.append("  ");
            for (std::size_t k = 0; k < 3; ++k) {
                if (k > 0) out.push_back(' ');
                out.append(pad_left(fixed(pivot[k], 1), 8));
            }
        }
        out.push_back('\n');
    }
    const Vec3& s = kinematics.spindle_dir;
    out.append(kChainIndent);
    out.append(fill("主軸方向 {} {} {}\n", {fixed(s[0], 1), fixed(s[1], 1), fixed(s[2], 1)}));
}

// ---- Self-check of the joint chain ----

constexpr double kProbeDegrees = 0.0001;
constexpr double kPerDegree = 10000.0;          // 1 / kProbeDegrees
constexpr double kNoMotion = 1e-9;              // |d1| x |d2| at or below: a pair tells nothing
constexpr double kIndependentSine = 0.001;      // sine of the angle between the two derivatives
constexpr double kCheckToolLength = 100.0;      // mm

struct AnglePair {
    double first;
    double second;
};

constexpr AnglePair kIndependencePairs[] = {{25.0, 40.0}, {-50.0, 130.0}, {70.0, -80.0}, {15.0, 200.0}};
constexpr AnglePair kRoundTripPoses[] = {{20.0, 30.0}, {-45.0, 120.0}, {60.0, -90.0}};

// Axes past the sixth have no value slot: they stay 0.
void set_axis(AxisValues& q, std::size_t axis, double value) {
    if (axis < kAxisValueCount) q[axis] = value;
}

Vec3 difference_per_degree(const Vec3& moved, const Vec3& base) {
    return Vec3{(moved[0] - base[0]) * kPerDegree, (moved[1] - base[1]) * kPerDegree,
                (moved[2] - base[2]) * kPerDegree};
}

double length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Vec3 cross(const Vec3& a, const Vec3& b) {
    return Vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double distance(const Vec3& a, const Vec3& b) { return length(Vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}); }

void append_check_failure(std::string& out, std::string_view reason) {
    out.append(kChainIndent);
    out.append(fill("⚠ 自我檢查失敗：{}\n", {reason}));
    out.append(kChainIndent);
    out.append("運動鏈的描述有問題 —— RTCP 會算不出來或算錯。\n");
}

// Whether the first two rotary axes turn the tool axis in different
// directions at one of the test pairs: the tool axis is moved by a small
// step of each axis and the sine of the angle between the two changes is
// compared with a threshold. Parallel rotary axes give changes along the same
// line at every pose.
bool rotary_axes_independent(const Kinematics& kinematics, std::size_t r0, std::size_t r1) {
    for (const AnglePair& pair : kIndependencePairs) {
        AxisValues q{};
        set_axis(q, r0, pair.first);
        set_axis(q, r1, pair.second);
        AxisValues q0 = q;
        AxisValues q1 = q;
        if (r0 < kAxisValueCount) q0[r0] += kProbeDegrees;
        if (r1 < kAxisValueCount) q1[r1] += kProbeDegrees;
        const Vec3 base = forward_kinematics(kinematics, q, 0.0).axis;
        const Vec3 d1 = difference_per_degree(forward_kinematics(kinematics, q0, 0.0).axis, base);
        const Vec3 d2 = difference_per_degree(forward_kinematics(kinematics, q1, 0.0).axis, base);
        const double scale = length(d1) * length(d2);
        if (scale <= kNoMotion) continue;
        // A chain that yields no number fails here too: NaN is never above the threshold.
        const double sine = length(cross(d1, d2)) / scale;
        if (sine > kIndependentSine) return true;
    }
    return false;
}

// Forward, then inverse, then forward again at three poses: the tool tips
// must meet. Appends the largest residual, or the failure lines at the first
// pose that cannot be solved back or gives no number.
void append_round_trip(std::string& out, const Kinematics& kinematics, const std::vector<std::size_t>& rotary) {
    double largest = 0.0;
    for (std::size_t n = 0; n < std::size(kRoundTripPoses); ++n) {
        const AnglePair& angles = kRoundTripPoses[n];
        AxisValues q{};
        if (!rotary.empty()) set_axis(q, rotary[0], angles.first);
        if (rotary.size() >= 2) set_axis(q, rotary[1], angles.second);
        const ToolPose pose = forward_kinematics(kinematics, q, kCheckToolLength);
        const Result<AxisValues, SolveError> solution = inverse_kinematics(kinematics, pose, q, kCheckToolLength);
        const std::string number = format_uint(n + 1);
        if (!solution.ok()) {
            append_check_failure(out, fill("第 {} 組姿態反解失敗：{}", {number, solve_error_text(solution.error())}));
            return;
        }
        const double residual = distance(forward_kinematics(kinematics, *solution, kCheckToolLength).tip, pose.tip);
        if (std::isnan(residual)) {
            append_check_failure(out, fill("第 {} 組姿態往返殘差不是數字", {number}));
            return;
        }
        if (residual > largest) largest = residual;
    }
    out.append(kChainIndent);
    out.append(fill("自我檢查：正逆運動學往返殘差 {} mm\n", {fixed(largest, 2)}));
}

void append_self_check(std::string& out, const Kinematics& kinematics) {
    const std::vector<std::size_t> rotary = rotary_axis_indices(kinematics.joints);
    if (rotary.size() >= 2 && !rotary_axes_independent(kinematics, rotary[0], rotary[1])) {
        append_check_failure(out, "兩個旋轉軸的姿態自由度重疊（方向平行？）—— 這台機器做不了真五軸");
        return;
    }
    append_round_trip(out, kinematics, rotary);
}

bool has_rotary_axis(const Machine& machine) {
    for (const Axis& axis : machine.axes) {
        if (axis.kind == AxisKind::Rotary) return true;
    }
    return false;
}


}  // namespace

std::string machine_summary(const Machine& machine) {
    std::string out;
    append_header(out, machine);
    // No program is read here: the controller is then chosen as when the
    // file names none.
    if (const std::optional<std::string> warning =
            machine_controller_warning_unread(machine.controller, Lang::ZhHant)) {
        out.append(fill("\n⚠ {}\n", {display_text(*warning)}));
    }
    append_axes(out, machine);
    append_motion_models(out, machine);
    append_idle_and_canned(out, machine);
    if (machine.kinematics) {
        append_joints(out, machine, *machine.kinematics);
        append_self_check(out, *machine.kinematics);
    } else if (has_rotary_axis(machine)) {
        out.append("\n⚠ 這台機器有旋轉軸，但設定檔沒有 [[joint]] 運動鏈。\n");
        out.append("  定位五軸（3+2）照樣可以算 —— 旋轉軸的速度與加速度會進進給規劃。\n");
        out.append("  但 RTCP（G43.4／G43.5）需要運動鏈，用到它的程式會被回報為不支援。\n");
    }
    if (machine.calibration == CalibrationLevel::T0) {
        out.append("\n⚠ 校正來源是控制器族預設值 —— 沒有一項來自你這一台機器。\n");
        out.append("  把機台的實際參數填進設定檔，結果才會反映這一台機器的行為。\n");
        out.append("  每個欄位對應的 Fanuc 參數編號寫在 machines/_template.toml 裡。\n");
    }
    return out;
}

ExitStatus check_machine(Args args, Streams io) {
    if (args.size() < 2) return usage_error(io);
    const ConfigResult<Machine> machine = load_machine_file(args[1]);
    if (!machine.ok()) {
        print_err(io, machine_problem(machine.error(), args[1]));
        return kStatusFailure;
    }
    print_out(io, machine_summary(*machine));
    return kStatusOk;
}

}  // namespace tarn::cli
