// Fanuc 30i-series milling: code tables and switches.

#include "tarn/dialect/dialect.hpp"

namespace tarn {
namespace {

using C = CodeCommand;
using M = MFunction;

// Notes of the codes that are known and not modelled; each names its code first.
constexpr std::string_view kNoteG70 = "G70：僅在參數 3402#5=1 的機台上為英制輸入，需機台設定確認";
constexpr std::string_view kNoteG71 = "G71：僅在參數 3402#5=1 的機台上為公制輸入，需機台設定確認";
constexpr std::string_view kNoteG661 = "G66.1 模態巨集呼叫 B（每 block 呼叫，尚未實作）";
constexpr std::string_view kNoteG76 = "G76 精搪循環（含主軸定向與偏移退刀）";
constexpr std::string_view kNoteG87 = "G87 反搪循環（含主軸定向與偏移）";
constexpr std::string_view kNoteG88 = "G88 搪孔循環（含操作員手動介入，時間不可預估）";
constexpr std::string_view kNoteG683 = "G68.3 依刀軸方向的傾斜面分度（尚未實作）";
constexpr std::string_view kNoteG684 = "G68.4 增量式的傾斜面分度（尚未實作）";
constexpr std::string_view kNoteG51 = "G51 縮放（尚未實作）";
constexpr std::string_view kNoteG71_1 = "G07.1 圓柱插補（尚未實作）";
// Machining cycles of Fanuc-style controls that are not run here.
constexpr std::string_view kNoteG12 = "G12 圓形口袋銑削循環（順時針，尚未實作）";
constexpr std::string_view kNoteG13 = "G13 圓形口袋銑削循環（逆時針，尚未實作）";
constexpr std::string_view kNoteG47 = "G47 文字雕刻循環（尚未實作）";
constexpr std::string_view kNoteG150 = "G150 通用口袋銑削循環（尚未實作）";

// Searched in order; the first row with a key wins.
constexpr GCodeEntry kGCodes[] = {
    {0, C::motion(MotionMode::Rapid)},                        // G0
    {100, C::motion(MotionMode::Linear)},                     // G1
    {200, C::motion(MotionMode::ArcCw)},                      // G2
    {300, C::motion(MotionMode::ArcCcw)},                     // G3
    {3300, C::thread_motion(true)},                           // G33
    {400, C::dwell()},                                        // G4
    {1700, C::plane(Plane::Xy)},                              // G17
    {1800, C::plane(Plane::Zx)},                              // G18
    {1900, C::plane(Plane::Yz)},                              // G19
    {2000, C::units(Units::Inch)},                            // G20
    {2100, C::units(Units::Metric)},                          // G21
    {4000, C::cutter_comp(false)},                            // G40
    {4100, C::cutter_comp(true)},                             // G41
    {4200, C::cutter_comp(true)},                             // G42
    {4300, C::tool_length_comp(true)},                        // G43
    {4400, C::tool_length_comp(true)},                        // G44
    {4900, C::tool_length_comp(false)},                       // G49
    {5300, C::machine_coordinate()},                          // G53
    {5200, C::local_offset()},                                // G52
    {6800, C::coordinate_rotate()},                           // G68
    {1500, C::polar_coordinate(false)},                       // G15
    {1600, C::polar_coordinate(true)},                        // G16
    {9200, C::coordinate_set()},                              // G92
    {9210, C::coordinate_preset()},                           // G92.1
    {5410, C::additional_work_offset()},                      // G54.1
    {5400, C::work_offset(0)},                                // G54
    {5500, C::work_offset(1)},                                // G55
    {5600, C::work_offset(2)},                                // G56
    {5700, C::work_offset(3)},                                // G57
    {5800, C::work_offset(4)},                                // G58
    {5900, C::work_offset(5)},                                // G59
    {900, C::smoothing_one_shot(1)},                          // G9
    {7000, C::unsupported(kNoteG70)},                         // G70
    {7100, C::unsupported(kNoteG71)},                         // G71
    {6100, C::smoothing(1)},                                  // G61
    {6400, C::smoothing(0)},                                  // G64
    {6300, C::smoothing(0)},                                  // G63
    {9000, C::incremental(false)},                            // G90
    {9100, C::incremental(true)},                             // G91
    {9400, C::feed(FeedMode::PerMinute)},                     // G94
    {9500, C::feed(FeedMode::PerRevolution)},                 // G95
    {9300, C::feed(FeedMode::InverseTime)},                   // G93
    {9600, C::surface_speed(true, std::nullopt)},             // G96
    {9700, C::surface_speed(false, std::nullopt)},            // G97
    {6500, C::macro_call()},                                  // G65
    {6600, C::macro_call()},                                  // G66
    {6700, C::macro_call()},                                  // G67
    {6610, C::unsupported(kNoteG661)},                        // G66.1
    {2800, C::reference_return(1)},                           // G28
    {2900, C::return_from_reference()},                       // G29
    {3000, C::reference_return(0)},                           // G30
    {2820, C::reference_return(1)},                           // G28.2
    {3020, C::reference_return(0)},                           // G30.2
    {7300, C::canned_cycle(CannedCycleKind::PeckHighSpeed)},  // G73
    {7400, C::canned_cycle(CannedCycleKind::Tap)},            // G74
    {7600, C::unsupported_machining(kNoteG76)},               // G76
    {8000, C::canned_cancel()},                               // G80
    {8100, C::canned_cycle(CannedCycleKind::Drill)},          // G81
    {8200, C::canned_cycle(CannedCycleKind::DrillDwell)},     // G82
    {8300, C::canned_cycle(CannedCycleKind::PeckFullRetract)}, // G83
    {8400, C::canned_cycle(CannedCycleKind::Tap)},            // G84
    {8500, C::canned_cycle(CannedCycleKind::BoreFeedOut)},    // G85
    {8600, C::canned_cycle(CannedCycleKind::BoreSpindleStop)}, // G86
    {8700, C::unsupported_machining(kNoteG87)},               // G87
    {8800, C::unsupported_machining(kNoteG88)},               // G88
    {8900, C::canned_cycle(CannedCycleKind::BoreDwellFeedOut)}, // G89
    {9800, C::canned_return(true)},                           // G98
    {9900, C::canned_return(false)},                          // G99
    {4340, C::tool_center_point(true)},                       // G43.4
    {4350, C::tool_center_point_by_vector()},                 // G43.5
    {5310, C::tool_axis_direction()},                         // G53.1
    {5360, C::tool_axis_retain_tip()},                        // G53.6
    {6820, C::tilted_plane(true)},                            // G68.2
    {6830, C::unsupported_setup(kNoteG683)},                  // G68.3
    {6840, C::unsupported_setup(kNoteG684)},                  // G68.4
    {6900, C::tilted_plane(false)},                           // G69
    {5000, C::no_op()},                                       // G50
    {5100, C::unsupported_setup(kNoteG51)},                   // G51
    {710, C::unsupported(kNoteG71_1)},                        // G7.1
    {1000, C::offset_setting()},                              // G10
    {1100, C::no_op()},                                       // G11
    {9010, C::arc_centres_incremental(false)},                // G90.1
    {9110, C::arc_centres_incremental(true)},                 // G91.1
    {1200, C::unsupported_machining(kNoteG12)},               // G12
    {1300, C::unsupported_machining(kNoteG13)},               // G13
    {4700, C::unsupported_machining(kNoteG47)},               // G47
    {15000, C::unsupported_machining(kNoteG150)},             // G150
    {18700, C::no_op()},                                      // G187: the smoothing setting of Fanuc-style posts
};
static_assert(std::size(kGCodes) == 88);

constexpr MCodeEntry kMCodes[] = {
    {0, M::stop()},
    {1, M::optional_stop()},
    {2, M::end()},
    {3, M::spindle_on(SpindleDirection::Clockwise)},
    {4, M::spindle_on(SpindleDirection::CounterClockwise)},
    {5, M::spindle_stop()},
    {6, M::tool_change()},
    {29, M::rigid_tap()},
    {19, M::spindle_orient()},
    {30, M::end()},
    {98, M::subprogram_call()},
    {99, M::subprogram_return()},
};
static_assert(std::size(kMCodes) == 12);

}  // namespace

Dialect fanuc_dialect() {
    Dialect d;
    d.id = "fanuc-30i-mill";
    d.input_increments = InputIncrements{0.001, 0.001};
    d.g_codes = kGCodes;
    d.m_codes = kMCodes;
    d.default_d = 0;
    d.dwell_from_f = false;
    return d;
}

}  // namespace tarn
