// The estimate pipeline: one program text in, one Analysis out.
//
// Blocks are pulled from the interpreter one at a time and handed to the
// motion stage (tarn/motion/stage.hpp), which times them in its look-ahead
// window; what it hands on is accumulated at once and dropped. So memory
// stays bounded by the window whatever the program's length.

#include "tarn/session/pipeline.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tarn/config/templates.hpp"
#include "tarn/core/byte_lanes.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/seconds.hpp"
#include "tarn/core/text.hpp"
#include "tarn/interp/arc_pieces.hpp"
#include "tarn/macro/scan.hpp"
#include "tarn/motion/limits.hpp"
#include "tarn/motion/segments.hpp"
#include "tarn/motion/stage.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/report/html_report.hpp"
#include "tarn/report/text_report.hpp"
#include "tarn/report/xlsx_report.hpp"
#include "accumulate.hpp"
#include "dialect_check.hpp"
#include "tarn/toolpath/layout.hpp"
#include "tarn/session/machine_controller.hpp"
#include "tarn/session/operations.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/requirements.hpp"
#include "tarn/session/session.hpp"
#include "line_count.hpp"

namespace tarn {
namespace {

constexpr std::string_view kTemplateBroken = "內建預設範本壞了（這是我們的 bug）：";
constexpr std::string_view kNoMotionModel = "機台設定沒有任何運動模型";

constexpr std::string_view kNoProgramEndCode = "interp.no-program-end";
constexpr LocalizedText kNoProgramEnd{
    "程式裡沒有 M02／M30 —— 可能是子程式檔，也可能是檔案不完整。這份工時只涵蓋讀到的部分",
    "There is no M02/M30 in this program — it may be a subprogram file, or the file may be incomplete. "
    "This estimate covers only what was read",
    "このプログラムには M02／M30 がありません —— サブプログラムのファイルか、ファイルが不完全な可能性があります。"
    "この時間は読み取れた範囲のみです",
};

constexpr LocalizedText kTimeOutOfRange{
    "這一行讓工時超出算得出來的範圍（無限大，或 2^53 秒以上）—— 檢查它的暫停時間、進給等數值；這份工時不可信",
    "This line takes the time beyond what can be computed (infinite, or 2^53 s or more) — check its dwell time, "
    "feed and other values; this estimate cannot be trusted",
    "この行で時間が計算できる範囲を超えました（無限大、または 2^53 秒以上）—— 停止時間や送り速度などの値を"
    "確認してください。この時間は信頼できません",
};
constexpr std::string_view kCrInsideLineCode = "lex.cr-inside-line";
constexpr LocalizedText kCrInsideLine{
    "這一行中間有不接 LF 的 CR，被當成空白讀，CR 前後併成同一行：檔案裡這種 CR 不比 LF 換行多，所以不當換行。"
    "若它其實是換行，這一行其實是好幾個程式段，工時會有偏差",
    "A carriage return (CR) without a line feed inside this line was read as a blank, joining the text on both "
    "sides into one line: the file has no more such CRs than line feeds, so they are not taken as line ends. "
    "If they are line ends, this line holds several blocks and the time is off",
    "この行の途中に LF を伴わない CR があり、空白として読んだため前後が 1 行になりました。このような CR は "
    "LF の改行より多くないので改行とは見なしません。改行であれば、この行は複数のブロックで、時間がずれます",
};

constexpr LocalizedText kSumOutOfRange{
    "各道工序的工時加到「{name}」時，合計超出算得出來的範圍（2^53 秒以上）—— 合計不是工時，各道工序自己的工時照列",
    "Adding up the operations through {name} takes the total beyond what can be computed (2^53 s or more) — "
    "the sum is not a time; each operation's own time is listed as it is",
    "工程の時間を「{name}」まで合計すると計算できる範囲（2^53 秒以上）を超えます —— 合計は時間ではありません。"
    "各工程の時間はそのまま示します",
};

constexpr LocalizedText kOperationsLabel{"{n} 道工序", "{n} operations", "{n} 工程"};
constexpr LocalizedText kBrowserLabel{
    "（瀏覽器內計算，檔案未上傳）",
    "(computed in the browser — the file was not uploaded)",
    "（ブラウザ内で計算 —— ファイルは送信されていません）",
};

// Hands the file list to the expander so that calls can reach the files:
// Siemens and Heidenhain index every file under its stem, Fanuc every file
// named O followed by digits under that number.
void index_files(Interpreter& interpreter, const Dialect& dialect, const FileMap& file_map) {
    if (file_map.empty()) return;
    std::vector<ProgramFile> files;
    files.reserve(file_map.size());
    for (const FileMapEntry& entry : file_map) {
        files.push_back(ProgramFile{entry.name, entry.start_line, entry.other_controller});
        for (const std::string& alias : entry.aliases) {
            files.push_back(ProgramFile{alias, entry.start_line, entry.other_controller});
        }
    }
    Expander& expander = interpreter.expander();
    if (dialect.named_calls) {
        expander.index_named_subprograms(files);
    } else if (dialect.label_calls) {
        expander.index_heidenhain_files(files);
    } else {
        expander.index_numbered_files(files);
    }
}

// Accumulation of one run: what the motion stage hands on advances the
// clock and fills the Breakdown and the recorded toolpath.
class Run final : public MotionSink {
public:
    Run(Breakdown& breakdown, DecimatedTrajectory* recorder) : breakdown_(breakdown), recorder_(recorder) {}

    void take_segments(std::span<const TimedSegment> segments) override {
        for (const TimedSegment& segment : segments) accumulate(segment);
    }

    void take_stretch(const CruiseStretch& stretch, std::span<const MotionRecord> pieces) override {
        if (recorder_ != nullptr) {
            // The toolpath keeps every piece: each is booked as the planner
            // would have timed it.
            TimedSegment segment;
            segment.entry_speed = stretch.speed;
            segment.exit_speed = stretch.speed;
            segment.max_speed = stretch.speed;
            segment.peak_speed = stretch.speed;
            segment.cause = stretch.cause;
            for (const MotionRecord& piece : pieces) {
                segment.motion = piece;
                segment.duration = segment.motion.length / stretch.speed;
                accumulate_segment(clock_, segment, breakdown_, recorder_);
            }
        } else {
            accumulate_cruise(clock_, stretch, breakdown_);
        }
        watch_clock(stretch.first.source);
        if (stretch.last.rapid) rapid_segments_ += stretch.count;
        last_end_ = stretch.last.end;
        last_pose_ = stretch.last.end_pose;
    }

    // An event is booked where the last segment ended.
    void take_event(const MachineEvent& event) override {
        const AxisValues& axes = moved_ ? last_end_ : event.position;
        const ToolPose& pose = moved_ ? last_pose_ : event.pose;
        accumulate_event(clock_, event.kind.tag, event.kind.to, event.duration, event.source, axes, pose,
                         breakdown_, recorder_);
        watch_clock(event.source);
    }

    // The start and end of the program, booked once, where the tool stopped.
    void add_program_overhead(double seconds) {
        accumulate_event(clock_, EventKind::ProgramOverhead, 0, seconds, SourcePos{}, last_end_, last_pose_,
                         breakdown_, recorder_);
        watch_clock(SourcePos{});
    }

    std::uint64_t rapid_segments() const { return rapid_segments_; }

    // Where the clock first left the range of a usable estimate.
    const std::optional<SourcePos>& out_of_range() const { return out_of_range_; }

private:
    // Written so that NaN counts as out of range.
    void watch_clock(const SourcePos& source) {
        if (!exact_seconds(clock_) && !out_of_range_) out_of_range_ = source;
    }

    void accumulate(const TimedSegment& segment) {
        accumulate_segment(clock_, segment, breakdown_, recorder_);
        watch_clock(segment.motion.source);
        if (segment.motion.rapid) ++rapid_segments_;
        last_end_ = segment.motion.end;
        last_pose_ = segment.motion.end_pose;
        if (!moved_) {
            moved_ = true;
            start_program_envelope(breakdown_, last_end_);
        }
    }

    Breakdown& breakdown_;
    DecimatedTrajectory* recorder_;
    double clock_ = 0.0;
    std::optional<SourcePos> out_of_range_;
    AxisValues last_end_{};
    ToolPose last_pose_;
    bool moved_ = false;
    std::uint64_t rapid_segments_ = 0;
};

// Counters of the block loop.
struct LoopCounts {
    std::uint64_t blocks = 0;
    std::uint64_t moves = 0;
};

// A block's queues copied into a run being kept; a run too long to keep, or
// one with arc pieces made on demand (they are made by the stage as it
// takes them), is given up.
void keep_block(RecordedRun& record, bool moved, const Interpreter::Queues& queues) {
    if (record.state != RecordedRun::State::Recording) return;
    // About half a megabyte of moves; a probe run makes a few dozen.
    constexpr std::size_t kMostKeptMoves = 2048;
    if (queues.arc_pieces != nullptr || record.motions.size() + queues.motions.size() > kMostKeptMoves ||
        record.events.size() + queues.events.size() > kMostKeptMoves) {
        record.state = RecordedRun::State::Unkept;
        record.drop_blocks();
        return;
    }
    record.motions.insert(record.motions.end(), queues.motions.begin(), queues.motions.end());
    record.events.insert(record.events.end(), queues.events.begin(), queues.events.end());
    record.events_in_order.insert(record.events_in_order.end(), queues.events_in_order.begin(),
                                  queues.events_in_order.end());
    record.blocks.push_back({moved, static_cast<std::uint32_t>(record.motions.size()),
                             static_cast<std::uint32_t>(record.events.size()),
                             static_cast<std::uint32_t>(record.events_in_order.size())});
}

// Pulls every block of the program through the interpreter and hands its
// output to the motion stage. The interpreter hands out nothing after the
// program's end or once its record budget is spent.
//
// The blocks are pulled in batches, one call of run_batch each: a
// WebAssembly engine puts its optimised code for a function in place only
// for the calls that follow, so the loop over the blocks may not stay in the
// one call that runs the whole program.
void run_block(Interpreter& interpreter, MotionStage& motion, const ExpandedBlock& block,
                                 LoopCounts& counts, RecordedRun* record) {
    ++counts.blocks;
    const bool moved = interpreter.interpret_block(block);
    const Interpreter::Queues queues = interpreter.queues();
    counts.moves += queues.motions.size() + (queues.arc_pieces != nullptr ? queues.arc_pieces->steps.count() - 1 : 0);
    if (record != nullptr) keep_block(*record, moved, queues);
    motion.take_block(moved, queues);
    interpreter.clear_queues();
}

// Up to a batch of blocks; false once the interpreter hands out no more.
// Kept out of line: inlined, with count_feeds, bench/wasm-estimate.mjs's
// fresh first call took 1169 ms against 905 ms (fastest of three, loaded).
[[gnu::noinline]] bool run_batch(Interpreter& interpreter, MotionStage& motion, LoopCounts& counts,
                                 RecordedRun* record) {
    constexpr int kBatch = 4096;
    for (int i = 0; i < kBatch; ++i) {
        const ExpandedBlock* block = interpreter.next_block();
        if (block == nullptr) return false;
        run_block(interpreter, motion, *block, counts, record);
    }
    return true;
}

LoopCounts run_blocks(Interpreter& interpreter, MotionStage& motion, RecordedRun* record) {
    LoopCounts counts;
    while (run_batch(interpreter, motion, counts, record)) {
    }
    // A move the last block left held for a corner.
    if (interpreter.finish_held()) {
        const Interpreter::Queues queues = interpreter.queues();
        counts.moves += queues.motions.size() + (queues.arc_pieces != nullptr ? queues.arc_pieces->steps.count() - 1 : 0);
        if (record != nullptr) keep_block(*record, true, queues);
        motion.take_block(true, queues);
        interpreter.clear_queues();
    }
    return counts;
}

// The stage findings in stage order: lexer and parser, expander,
// interpreter.
DiagnosticList take_findings(Interpreter& interpreter, Lang lang) {
    DiagnosticList findings = std::move(interpreter.expander()).finish().first;
    findings.append(interpreter.take_diagnostics());
    findings.lang = lang;
    return findings;
}

// A rotary joint whose axis moved and whose pivot was never measured.
bool pivot_assumed(const Machine& machine, const std::vector<std::uint8_t>& moved_axes) {
    if (!machine.kinematics) return false;
    const auto& joints = machine.kinematics->joints;
    for (std::size_t i = 0; i < joints.size(); ++i) {
        if (joints[i].kind() != JointKind::Rotary) continue;
        const auto axis = joints[i].axis();
        if (!axis || !std::binary_search(moved_axes.begin(), moved_axes.end(), static_cast<std::uint8_t>(*axis))) {
            continue;
        }
        bool measured = false;
        for (const std::string_view key : {"pivot_x", "pivot_y", "pivot_z"}) {
            std::string name = "joint.";
            name += format_uint(i);
            name += '.';
            name += key;
            if (std::find(machine.measured.begin(), machine.measured.end(), name) != machine.measured.end()) {
                measured = true;
                break;
            }
        }
        if (!measured) return true;
    }
    return false;
}

std::vector<std::uint32_t> axes_over_travel(const Machine& machine, const AxisRanges& extent) {
    std::vector<std::uint32_t> letters;
    const std::size_t n = std::min(machine.axes.size(), extent.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!extent[i]) continue;
        const Axis& axis = machine.axes[i];
        const double span = axis.travel_max - axis.travel_min;
        if (span > 0.0 && extent[i]->max - extent[i]->min > span) letters.push_back(axis.letter);
    }
    return letters;
}

bool moves_workpiece(const Machine& machine) {
    if (!machine.kinematics) return false;
    for (const Joint& joint : machine.kinematics->joints) {
        if (joint.chain == JointChain::Work) return true;
    }
    return false;
}

// The operations among the files of a several-operation run: the
// subprogram files run with them, which follow them in the file map, are
// none.
std::size_t operation_count(const Session& session, const FileMap& files) {
    if (session.operations().empty() || session.operations().back().files.empty()) return files.size();
    return files.size() - std::min(files.size(), session.operations().back().files.size() - 1);
}

std::string program_label(const Session& session, bool several_operations) {
    if (several_operations) {
        const std::string n = format_uint(std::max<std::size_t>(operation_count(session, session.file_map()), 1));
        return render_message(session.lang(), kOperationsLabel, {{"n", n}});
    }
    if (session.program_name()) return *session.program_name();
    if (!session.file_map().empty()) return session.file_map().front().name;
    return render_message(session.lang(), kBrowserLabel);
}

// What a several-operation run carries on from the operations before.
struct Carried {
    std::uint32_t line_offset = 0;  // lines of the earlier operations
};

// The findings, operation times and line offset of the earlier operations
// continue in this run; without them everything starts fresh. The run
// accumulates into a fresh Breakdown of its own either way, which is merged
// into the carried one when the run ends (continue_breakdown).
Carried take_carried(Analysis& analysis, const Analysis* carried) {
    Carried c;
    if (carried == nullptr) return c;
    analysis.diagnostics = carried->diagnostics;
    analysis.operation_times = carried->operation_times;
    analysis.time_out_of_range = carried->time_out_of_range;
    c.line_offset = carried->next_line_offset;
    return c;
}

// What the interpreter leaves behind once the blocks are done.
struct Interpreted {
    DiagnosticList findings;
    bool length_comp_used = false;
    bool offsets_missing = false;
};

Interpreted take_interpreted(Interpreter& interpreter, Lang lang) {
    Interpreted out;
    const InterpreterState& st = interpreter.state();
    out.length_comp_used = st.tool_length_seen;
    out.offsets_missing = st.tool_offset_missing;
    out.findings = take_findings(interpreter, lang);
    return out;
}

void take_interpreter_results(Analysis& analysis, const Interpreter& interpreter) {
    const InterpreterState& st = interpreter.state();
    analysis.requirements = requirements_of(interpreter);
    analysis.semantic_use = semantic_use_of(interpreter);
    // The interpreter widens every axis slot with every move; an axis that
    // never moved has no extent of its own.
    for (const std::uint8_t i : st.moved_axes) {
        if (i < analysis.machine_envelope.size() && st.travel_envelope[i]) {
            analysis.machine_envelope[i] = AxisRange{st.travel_envelope[i]->first, st.travel_envelope[i]->second};
        }
    }
}

void store_trajectory(Analysis& analysis, DecimatedTrajectory& recorder, const Machine& machine) {
    recorder.finish();
    analysis.trajectory = encode_trajectory(recorder);
    if (moves_workpiece(machine)) {
        const auto positions = recorder.axis_positions();
        analysis.trajectory_axis_positions.assign(positions.begin(), positions.end());
    }
}

// This run's findings follow the carried ones, their lines moved past the
// lines of the earlier operations (those of subprogram files run after the
// operation's own text to where those files lie).
void join_findings(Analysis& analysis, DiagnosticList findings, bool carried, const OperationLines& lines) {
    if (!carried) {
        analysis.diagnostics = std::move(findings);
        return;
    }
    shift_diagnostic_lines(findings, lines);
    analysis.diagnostics.append(std::move(findings));
}

// The own time of this operation, before the carried Breakdown is merged in.
void append_operation_time(Analysis& analysis) {
    const auto& c = analysis.breakdown.class_seconds;
    analysis.operation_times.push_back((c[0] + c[1]) + c[2]);
}

// An operation of a several-operation run takes at least one line, as the
// file map counts an empty file.
void count_program(Analysis& analysis, std::string_view text, const LoopCounts& counts, std::uint32_t line_offset,
                   bool several_operations, std::optional<std::uint64_t> known_lines) {
    const std::uint64_t lines = several_operations ? program_line_count(text)
                                : known_lines      ? *known_lines
                                                   : count_lines(text);
    analysis.breakdown.source_lines += lines;
    analysis.breakdown.blocks_executed += counts.blocks;
    analysis.breakdown.motion_segments += counts.moves;
    analysis.next_line_offset = add_lines(line_offset, lines);
}

// Envelopes, tool names and the flags the reports disclose. Flags other than
// absolute_checked are only ever raised, so they hold for every operation of
// a several-operation run.
void finish_breakdown(Analysis& analysis, const Machine& machine, const Interpreted& interpreted) {
    Breakdown& b = analysis.breakdown;
    b.machine_range = analysis.machine_envelope;
    b.absolute_checked = std::any_of(machine.setup.work_offsets.begin(), machine.setup.work_offsets.end(),
                                     [](const auto& offset) { return offset.has_value(); });
    if (interpreted.length_comp_used && machine.setup.tool_lengths.empty()) b.g43_without_length_table = true;
    if (interpreted.offsets_missing) b.offsets_without_length = true;
    merge_tool_names(b, analysis.requirements.tool_names);
    if (pivot_assumed(machine, analysis.requirements.axes_moved)) b.rotary_pivot_assumed = true;
    analysis.axes_over_travel = axes_over_travel(machine, b.program_range);
}

// The earlier operations' Breakdown with this run's merged in; the travel
// checks then look at every operation.
void continue_breakdown(Analysis& analysis, const Breakdown& carried, const Machine& machine) {
    Breakdown combined = carried;
    merge_breakdown(combined, analysis.breakdown);
    analysis.breakdown = std::move(combined);
    analysis.machine_envelope = analysis.breakdown.machine_range;
    analysis.axes_over_travel = axes_over_travel(machine, analysis.breakdown.program_range);
}

// A time beyond what a double counts in whole seconds is no estimate: an
// error finding at the block that took the clock there.
void fail_out_of_range(DiagnosticList& findings, Lang lang, const SourcePos& source) {
    Diagnostic d;
    d.message = render_message(lang, kTimeOutOfRange);
    d.code = kTimeOutOfRangeCode;
    d.severity = Severity::Error;
    d.pos = source;
    d.count = 1;
    // Kept even in a full list: without it the figures would pass for an estimate.
    d.always_kept = true;
    findings.push(std::move(d));
}

// A carriage return read as a blank inside a line may have joined two
// blocks: said once, on the first such line, with the others after it.
void warn_cr_inside_lines(DiagnosticList& findings, Lang lang, std::string_view text) {
    constexpr std::size_t kFurtherLines = 20;
    const CrInsideLines found = cr_inside_lines(text, kFurtherLines + 1);
    if (found.count == 0) return;
    Diagnostic d;
    d.message = render_message(lang, kCrInsideLine);
    d.code = kCrInsideLineCode;
    d.severity = Severity::Warning;
    d.pos.line = found.lines.front();
    d.also.assign(found.lines.begin() + 1, found.lines.end());
    d.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(found.count, kMaxLine));
    d.always_kept = true;
    findings.push(std::move(d));
}

// Operations whose own times are each a time can still add up past what a
// sum can say: the first operation whose time takes it there is named, on
// its first line when the file map knows it.
void fail_sum_out_of_range(Analysis& analysis, Lang lang, const FileMap& files) {
    double sum = 0.0;
    std::size_t at = 0;
    for (; at < analysis.operation_times.size(); ++at) {
        sum += analysis.operation_times[at];
        if (!exact_seconds(sum)) break;
    }
    if (at == analysis.operation_times.size()) at = analysis.operation_times.empty() ? 0 : at - 1;
    Diagnostic d;
    const bool named = at < files.size() && !files[at].name.empty();
    const std::string name = named ? files[at].name : "#" + format_uint(at + 1);
    d.message = render_message(lang, kSumOutOfRange, {{"name", name}});
    d.code = kTimeOutOfRangeCode;
    d.severity = Severity::Error;
    d.pos.line = at < files.size() ? files[at].start_line : 0;
    d.count = 1;
    d.always_kept = true;
    analysis.diagnostics.push(std::move(d));
    analysis.time_out_of_range = true;
}

// A text without a program end is probably not the whole program. The
// finding points at the first line of this text.
void warn_no_program_end(Analysis& analysis, Lang lang, std::uint32_t line_offset) {
    Diagnostic d;
    d.message = render_message(lang, kNoProgramEnd);
    d.code = kNoProgramEndCode;
    d.severity = Severity::Warning;
    d.pos.line = add_lines(line_offset, 1);
    d.count = 1;
    analysis.diagnostics.push(std::move(d));
}

// The program of one run for the dialect check: its files are those the
// run was handed, else the Session's file map when the text is the whole
// program; an operation's text is one file, named by its entry in `files`.
DialectCheck dialect_check_of(const Session& session, std::string_view text, const Session::AnalyzeOptions& options,
                              std::uint64_t blocks) {
    DialectCheck check;
    check.family = options.family == ControllerFamily::None ? session.controller() : options.family;
    check.text = text;
    check.blocks = blocks;
    check.lang = session.lang();
    check.signs = options.signs;
    if (options.files == nullptr && !options.several_operations) check.file_signs = options.file_signs;
    if (options.files != nullptr) {
        check.files = *options.files;
    } else if (!options.several_operations) {
        check.files = session.file_map();
    }
    if (!check.files.empty()) {
        check.name = check.files.front().name;
    } else if (!options.several_operations && session.program_name()) {
        check.name = *session.program_name();
    }
    return check;
}

// The HTML report of the run: the sum of the operations for a
// several-operation run, else one program (possibly joined from several
// files).
std::string render_html_report(const Session& session, const Analysis& analysis, const Machine& machine,
                               std::string_view label, std::span<const FileMapEntry> files,
                               bool several_operations) {
    const std::vector<OperationView> views = operation_views(session.operations());
    const HtmlReportInput input{.program_name = label,
                                .machine = machine,
                                .breakdown = analysis.breakdown,
                                .semantic_use = analysis.semantic_use,
                                .diagnostics = analysis.diagnostics,
                                .user_estimate = analysis.cam_seconds,
                                .composition = several_operations ? Composition::Summed : Composition::Concatenated,
                                .files = files,
                                .file_seconds = analysis.operation_times,
                                .operations = views,
                                .options = session.report_options(),
                                .lang = session.lang()};
    return render_html(input);
}

std::vector<std::uint8_t> render_workbook(const Session& session, const Analysis& analysis, const Machine& machine,
                                          std::string_view label, std::span<const FileMapEntry> files) {
    const std::vector<OperationView> views = operation_views(session.operations());
    return render_xlsx(label, machine, analysis.breakdown, analysis.semantic_use, analysis.diagnostics, analysis.cam_seconds, files,
                       analysis.operation_times, views, session.report_options(), session.lang());
}

// The program line of reports rendered again after the run: as the run named
// it, but in the language now and without the browser's placeholder.
std::string rerender_label(const Session& session, const ReportInputs& inputs) {
    if (inputs.several_operations) {
        const std::string n = format_uint(std::max<std::size_t>(operation_count(session, inputs.files), 1));
        return render_message(session.lang(), kOperationsLabel, {{"n", n}});
    }
    if (session.program_name()) return *session.program_name();
    if (!inputs.files.empty()) return inputs.files.front().name;
    return std::string();
}

// The total of a run's Breakdown: cutting, rapid and idle time.
double total_seconds_of(const Breakdown& b) { return (b.class_seconds[0] + b.class_seconds[1]) + b.class_seconds[2]; }

void fill_summaries(Analysis& analysis) {
    const Breakdown& b = analysis.breakdown;
    analysis.cut_seconds = b.class_seconds[0];
    analysis.rapid_seconds = b.class_seconds[1];
    analysis.idle_seconds = b.class_seconds[2];
    analysis.total_seconds = total_seconds_of(b);
    analysis.ideal_seconds = b.ideal_seconds;
    if (analysis.time_out_of_range) {
        // No figure of such a run is a time: every front end shows none.
        constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
        for (double* figure : {&analysis.total_seconds, &analysis.cut_seconds, &analysis.rapid_seconds,
                               &analysis.idle_seconds, &analysis.ideal_seconds}) {
            *figure = kNone;
        }
    }
    analysis.tool_changes = b.tool_changes;
    analysis.limit_seconds = b.cause_seconds;
    analysis.limit_counts = b.cause_segments;
    analysis.source_lines = b.source_lines;
    analysis.blocks_executed = b.blocks_executed;
    const FindingCounts counts = analysis.diagnostics.counts();
    analysis.error_count = counts.errors;
    analysis.warning_count = counts.warnings;
    analysis.diagnostic_counts = diagnostic_counts(analysis.diagnostics);
    analysis.diagnostic_lines = diagnostic_lines(analysis.diagnostics);
    analysis.left_out = left_out_machining(analysis.diagnostics);
}

// The line feeds in `n` bytes at `p`, up to 64 KiB: sixteen bytes at a time
// where the target has the vectors for it (a memchr call per line costs more
// on lines of a few dozen bytes). A long text is counted in many calls: the
// WebAssembly engine puts its optimised code in place only for the calls
// that follow. Kept out of line for bench/wasm-estimate.mjs (see run_batch).
[[gnu::noinline]] std::uint32_t count_feeds(const char* p, std::size_t n) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(p);
#if TARN_BYTE_LANES
    return lanes::count(bytes, n, '\n');
#else
    std::uint32_t feeds = 0;
    for (std::size_t i = 0; i < n; ++i) feeds += bytes[i] == '\n' ? 1 : 0;
    return feeds;
#endif
}

}  // namespace

std::uint64_t count_lines(std::string_view text) {
    if (text.empty()) return 0;
    constexpr std::size_t kStretch = 65536;
    std::uint64_t feeds = 0;
    for (std::size_t at = 0; at < text.size(); at += kStretch) {
        feeds += count_feeds(text.data() + at, std::min(kStretch, text.size() - at));
    }
    return feeds + 1 - (text.back() == '\n' ? 1 : 0);
}

std::vector<OperationView> operation_views(std::span<const Operation> operations) {
    std::vector<OperationView> views;
    views.reserve(operations.size());
    for (const Operation& op : operations) {
        OperationView view;
        if (op.name) view.name = *op.name;
        view.breakdown = &op.breakdown;
        view.diagnostics = &op.diagnostics;
        view.semantic_use = &op.semantic_use;
        if (op.png) view.png = *op.png;
        view.files = op.files;
        views.push_back(view);
    }
    return views;
}

Result<std::unique_ptr<InterpreterSetup>> set_up_interpreter(const Session& session, std::string_view text,
                                                             const FileMap* files, ControllerFamily family,
                                                             std::shared_ptr<const ParsedProgram>* parsed) {
    auto setup = std::make_unique<InterpreterSetup>();
    // The same machine that reports rendered again later name.
    Result<Machine> in_force = session.machine_in_force();
    if (!in_force.ok()) {
        std::string message(kTemplateBroken);
        message += in_force.error().text;
        return make_error(std::move(message));
    }
    setup->machine = std::move(in_force).value();
    DialectWithSyntax dialect = dialect_options(family == ControllerFamily::None ? session.controller() : family);
    setup->dialect = std::move(dialect.dialect);
    setup->syntax = dialect.syntax;
    setup->interpreter.emplace(text, setup->syntax, setup->dialect, setup->machine, session.lang(), parsed);
    index_files(*setup->interpreter, setup->dialect, files ? *files : session.file_map());
    return setup;
}

bool set_up_planner(Planner& planner, MotionLimits& limits, const Machine& machine, PlannerBuffers buffers) {
    std::optional<MotionLimits> read = motion_limits(machine);
    if (!read) return false;
    limits = std::move(*read);
    planner = Planner(static_cast<std::size_t>(std::min<std::uint64_t>(limits.lookahead, kMaxLookaheadWindow)),
                      std::move(buffers));
    return true;
}

Analysis Session::analyze(std::string_view text, const AnalyzeOptions& options) const {
    const std::optional<double> cam_seconds = options.cam_seconds;
    const RunOutputs outputs = options.outputs;
    const Analysis* const carried = options.carried;
    const bool several_operations = options.several_operations;
    ReportInputs* const inputs = options.inputs;
    const bool render_reports = options.render_reports;
    const std::optional<bool> program_end = options.program_end;
    Result<std::unique_ptr<InterpreterSetup>> set_up =
        set_up_interpreter(*this, text, options.files, options.family, options.parsed);
    if (!set_up.ok()) return Analysis::failed(std::move(set_up).error().text);
    InterpreterSetup& setup = *set_up.value();
    setup.interpreter->set_arc_pieces_on_demand(!options.plan_every_piece);
    const Machine& machine = setup.machine;

    Planner planner;
    MotionLimits limits;
    if (!set_up_planner(planner, limits, machine, options.buffers ? std::move(*options.buffers) : PlannerBuffers{})) {
        return Analysis::failed(std::string(kNoMotionModel));
    }

    Analysis analysis;
    const Carried continued = take_carried(analysis, carried);
    std::optional<DecimatedTrajectory> recorder;
    if (outputs.trajectory) recorder.emplace();

    // The blocks, then the end of motion and the program overhead.
    Run run(analysis.breakdown, recorder ? &*recorder : nullptr);
    MotionStage motion(planner, limits, run, !options.plan_every_piece, recorder.has_value());
    setup.interpreter->expander().cap_loops(options.loops_taken_once);
    const LoopCounts counts = run_blocks(*setup.interpreter, motion, options.record);
    // A loop that reached its pass limit holds passes no control runs: the
    // run is made again with that loop taken once, as a loop that waits on
    // the world is. A few such loops are taken; past them the limit stands.
    constexpr std::size_t kMostLoopsTakenOnce = 8;
    if (const std::optional<std::uint64_t> loop = setup.interpreter->expander().loop_at_limit();
        loop && options.loops_taken_once.size() < kMostLoopsTakenOnce) {
        std::vector<std::uint64_t> taken_once(options.loops_taken_once.begin(), options.loops_taken_once.end());
        taken_once.push_back(*loop);
        AnalyzeOptions again = options;
        again.loops_taken_once = taken_once;
        setup.interpreter.reset();
        if (options.buffers) *options.buffers = planner.release_buffers();
        if (options.record != nullptr && options.record->state == RecordedRun::State::Recording) {
            options.record->state = RecordedRun::State::Unkept;
            options.record->drop_blocks();
        }
        return analyze(text, again);
    }
    if (options.record != nullptr && options.record->state == RecordedRun::State::Recording) {
        options.record->state = RecordedRun::State::Kept;
    }
    take_interpreter_results(analysis, *setup.interpreter);
    Interpreted interpreted = take_interpreted(*setup.interpreter, lang_);
    setup.interpreter.reset();  // the expander's buffers go before the reports are made
    motion.finish();
    if (options.buffers) *options.buffers = planner.release_buffers();
    run.add_program_overhead(machine.non_cutting.program_overhead);
    if (recorder) store_trajectory(analysis, *recorder, machine);

    if (run.out_of_range()) {
        fail_out_of_range(interpreted.findings, lang_, *run.out_of_range());
        analysis.time_out_of_range = true;
    }
    warn_cr_inside_lines(interpreted.findings, lang_, text);
    check_dialect(interpreted.findings, dialect_check_of(*this, text, options, counts.blocks));
    const OperationLines lines{continued.line_offset, options.own_lines.value_or(kMaxLine),
                               options.shared_line_offset};
    join_findings(analysis, std::move(interpreted.findings), carried != nullptr, lines);
    // What the set says of its files stands in the set's own line space.
    for (const Diagnostic& finding : options.set_findings) analysis.diagnostics.push(finding);
    // The run the Session keeps says once that the machine's controller word
    // was not taken.
    if (inputs != nullptr) {
        const ControllerFamily used = options.family == ControllerFamily::None ? controller_ : options.family;
        if (std::optional<Diagnostic> finding = machine_controller_finding(machine, used, lang_)) {
            analysis.diagnostics.push(std::move(*finding));
        }
    }
    if (several_operations) append_operation_time(analysis);
    count_program(analysis, text, counts, continued.line_offset, several_operations, options.lines);
    finish_breakdown(analysis, machine, interpreted);
    if (carried != nullptr) {
        continue_breakdown(analysis, carried->breakdown, machine);
        const auto& seconds = analysis.breakdown.class_seconds;
        if (!analysis.time_out_of_range && !exact_seconds((seconds[0] + seconds[1]) + seconds[2])) {
            fail_sum_out_of_range(analysis, lang_, file_map_);
        }
    }
    if (!text.empty() && !(program_end ? *program_end : has_program_end(text, setup.syntax))) {
        warn_no_program_end(analysis, lang_, continued.line_offset);
    }

    // Reports and summaries.
    std::string label = program_label(*this, several_operations);
    analysis.rapid_segments = run.rapid_segments();
    analysis.cam_seconds = cam_seconds;
    analysis.several_operations = several_operations;
    if (outputs.html) analysis.html_report = render_html_report(*this, analysis, machine, label, file_map_, several_operations);
    if (outputs.xlsx) analysis.xlsx_workbook = render_workbook(*this, analysis, machine, label, file_map_);
    if (render_reports) {
        analysis.text_report = render_text(label, machine, analysis.breakdown, analysis.semantic_use, analysis.diagnostics, cam_seconds,
                                    file_map_, analysis.operation_times, lang_);
    }
    analysis.calibration_label = std::string(calibration_label(machine.calibration, lang_));
    fill_summaries(analysis);
    if (inputs != nullptr) {
        inputs->program_label = std::move(label);
        inputs->files = file_map_;
        inputs->several_operations = several_operations;
    }
    return analysis;
}

std::optional<double> replay_total(const RecordedRun& recorded, const Machine& machine, PlannerBuffers* buffers) {
    if (recorded.state != RecordedRun::State::Kept) return std::nullopt;
    Planner planner;
    MotionLimits limits;
    if (!set_up_planner(planner, limits, machine, buffers ? std::move(*buffers) : PlannerBuffers{})) {
        return std::nullopt;
    }
    // The blocks, then the end of motion and the program overhead, as
    // analyze books them.
    Breakdown breakdown;
    Run run(breakdown, nullptr);
    MotionStage motion(planner, limits, run, true, false);
    RecordedRun::Block from;
    for (const RecordedRun::Block& block : recorded.blocks) {
        const Interpreter::Queues queues{
            .motions = std::span(recorded.motions).subspan(from.motions_end, block.motions_end - from.motions_end),
            .arc_pieces = nullptr,
            .events = std::span(recorded.events).subspan(from.events_end, block.events_end - from.events_end),
            .events_in_order =
                std::span(recorded.events_in_order).subspan(from.order_end, block.order_end - from.order_end)};
        motion.take_block(block.moved, queues);
        from = block;
    }
    motion.finish();
    if (buffers) *buffers = planner.release_buffers();
    run.add_program_overhead(machine.non_cutting.program_overhead);
    // A run whose clock left the range of a usable estimate has no time.
    if (run.out_of_range()) return std::numeric_limits<double>::quiet_NaN();
    return total_seconds_of(breakdown);
}

void Session::rerender() {
    if (!report_inputs_ || !last_analysis_) return;
    Result<Machine> in_force = machine_in_force();
    if (!in_force.ok()) return;
    const Machine& machine = in_force.value();
    Analysis& analysis = *last_analysis_;
    const std::string label = rerender_label(*this, *report_inputs_);
    analysis.html_report = render_html_report(*this, analysis, machine, label, report_inputs_->files,
                                       report_inputs_->several_operations);
    analysis.xlsx_workbook = render_workbook(*this, analysis, machine, label, report_inputs_->files);
}

void Session::add_findings(std::vector<Diagnostic> findings) {
    if (!last_analysis_ || findings.empty()) return;
    Analysis& analysis = *last_analysis_;
    for (Diagnostic& finding : findings) analysis.diagnostics.push(std::move(finding));
    const FindingCounts counts = analysis.diagnostics.counts();
    analysis.error_count = counts.errors;
    analysis.warning_count = counts.warnings;
    analysis.diagnostic_counts = diagnostic_counts(analysis.diagnostics);
    analysis.diagnostic_lines = diagnostic_lines(analysis.diagnostics);
    analysis.left_out = left_out_machining(analysis.diagnostics);
    if (!report_inputs_) return;
    Result<Machine> in_force = machine_in_force();
    if (!in_force.ok()) return;
    const Machine& machine = in_force.value();
    const ReportInputs& inputs = *report_inputs_;
    if (!analysis.html_report.empty()) {
        analysis.html_report = render_html_report(*this, analysis, machine, inputs.program_label, inputs.files,
                                                  inputs.several_operations);
    }
    if (!analysis.xlsx_workbook.empty()) {
        analysis.xlsx_workbook = render_workbook(*this, analysis, machine, inputs.program_label, inputs.files);
    }
    if (!analysis.text_report.empty()) {
        analysis.text_report = render_text(inputs.program_label, machine, analysis.breakdown, analysis.semantic_use,
                                           analysis.diagnostics, analysis.cam_seconds, inputs.files,
                                           analysis.operation_times, lang_);
    }
}

}  // namespace tarn
