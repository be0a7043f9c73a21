// Every finding whose text says the time is not counted, low or may differ
// declares what it leaves out beside its texts: the note beside the total is
// made only from those declarations, so a text that says so without one is a
// silent note. The walk covers every message catalogue of the engine's
// stages; a sweep of the sources finds a catalogue entry the walk misses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/dialect/codes.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/lex/lexer.hpp"
#include "tarn/session/session.hpp"
#include "tarn/parse/messages.hpp"
#include "../../nc-interp/src/messages.hpp"
#include "../../nc-interp/src/move_messages.hpp"
#include "../../nc-macro/src/call_messages.hpp"
#include "../../nc-macro/src/dprnt.hpp"
#include "../../nc-macro/src/expander_messages.hpp"
#include "../../nc-macro/src/flow_messages.hpp"
#include "../../nc-macro/src/messages.hpp"

namespace {

using tarn::LeftOut;
using tarn::MessageDef;

struct Entry {
    std::string_view name;  // as defined in the source, for the sweep
    const MessageDef& def;
};

#define TARN_ENTRY(x) Entry{#x, x}

std::vector<Entry> catalogue() {
    using namespace tarn;
    std::vector<Entry> all = {
        // The macro stage.
        TARN_ENTRY(kMacroBadVariableIndex), TARN_ENTRY(kMacroWriteToNullVar), TARN_ENTRY(kMacroUnsupportedSystemVar),
        TARN_ENTRY(kMacroMachineInputUnread), TARN_ENTRY(kMacroModalGroupUnknown),
        TARN_ENTRY(kMacroPositionAxisOutOfRange), TARN_ENTRY(kMacroBadExpr), TARN_ENTRY(kMacroNullVariableIndex),
        TARN_ENTRY(kMacroSystemVariableUnsupported), TARN_ENTRY(kMacroSystemVariableMachineInput),
        TARN_ENTRY(kMacroMachineOutputWrite), TARN_ENTRY(kMacroFrameWriteNotApplied), TARN_ENTRY(kMacroUndeclaredVariable), TARN_ENTRY(kMacroQParameterPreset),
        TARN_ENTRY(kMacroQParameterUnset), TARN_ENTRY(kMacroDivideByZero), TARN_ENTRY(kMacroDivideByZeroMod),
        TARN_ENTRY(kMacroDivideByUnknown),
        TARN_ENTRY(kMacroNonFinite), TARN_ENTRY(kMacroNonFiniteFunction), TARN_ENTRY(kMacroFunctionArity),
        TARN_ENTRY(kMacroNotAFunction), TARN_ENTRY(kMacroUnsupportedFunction), TARN_ENTRY(kMacroDomainErrorAsin),
        TARN_ENTRY(kMacroDomainErrorAcos), TARN_ENTRY(kMacroDomainErrorSqrt), TARN_ENTRY(kMacroDomainErrorLn),
        TARN_ENTRY(kMacroAdpArgument), TARN_ENTRY(kMacroAdpBadNumber), TARN_ENTRY(kMacroAdpRange),
        TARN_ENTRY(kMacroPrmBadParam), TARN_ENTRY(kMacroPrmBadBitIndex), TARN_ENTRY(kMacroPrmBadAxisIndex),
        TARN_ENTRY(kMacroPrmNoData),
        TARN_ENTRY(ExpanderMessages::program_too_large), TARN_ENTRY(ExpanderMessages::output_limit),
        TARN_ENTRY(ExpanderMessages::fast_path_expr), TARN_ENTRY(ExpanderMessages::address_assignment),
        TARN_ENTRY(ExpanderMessages::fast_path_statement),
        TARN_ENTRY(ExpanderMessages::modal_call_depth_limit), TARN_ENTRY(ExpanderMessages::modal_subprogram_not_found),
        TARN_ENTRY(ExpanderMessages::subprogram_depth_limit), TARN_ENTRY(ExpanderMessages::blocks_after_end_pgm),
        TARN_ENTRY(ExpanderMessages::proc_save_not_modelled), TARN_ENTRY(ExpanderMessages::proc_address_parameter),
        TARN_ENTRY(ExpanderMessages::null_address_value),
        TARN_ENTRY(ExpanderMessages::assign_system_variable_unsupported),
        TARN_ENTRY(ExpanderMessages::assign_null_variable_index), TARN_ENTRY(ExpanderMessages::bad_assign_target),
        TARN_ENTRY(ExpanderMessages::bad_goto_target), TARN_ENTRY(ExpanderMessages::label_not_found),
        TARN_ENTRY(ExpanderMessages::alarm), TARN_ENTRY(ExpanderMessages::alarm_without_text),
        TARN_ENTRY(ExpanderMessages::do_iteration_limit), TARN_ENTRY(ExpanderMessages::missing_end),
        TARN_ENTRY(ExpanderMessages::end_without_do), TARN_ENTRY(ExpanderMessages::loop_iteration_limit),
        TARN_ENTRY(ExpanderMessages::execution_limit), TARN_ENTRY(ExpanderMessages::work_limit),
        TARN_ENTRY(ExpanderMessages::wait_loop), TARN_ENTRY(ExpanderMessages::endless_loop_once),
        TARN_ENTRY(FanucCallMessages::g65_without_p), TARN_ENTRY(FanucCallMessages::g66_without_p),
        TARN_ENTRY(FanucCallMessages::g67_without_g66), TARN_ENTRY(FanucCallMessages::modal_call_nesting),
        TARN_ENTRY(FanucCallMessages::m98_without_p), TARN_ENTRY(FanucCallMessages::m99_in_main),
        TARN_ENTRY(FanucCallMessages::m99_return_point), TARN_ENTRY(FanucCallMessages::macro_not_found),
        TARN_ENTRY(FanucCallMessages::subprogram_not_found), TARN_ENTRY(FanucCallMessages::file_subprogram_not_found),
        TARN_ENTRY(FanucCallMessages::macro_call_depth_limit), TARN_ENTRY(FanucCallMessages::g65_argument_ii),
        TARN_ENTRY(FanucCallMessages::g65_too_many_ijk),
        TARN_ENTRY(DprntMessages::bprnt_not_implemented), TARN_ENTRY(DprntMessages::dprnt_without_popen),
        TARN_ENTRY(DprntMessages::unbalanced), TARN_ENTRY(DprntMessages::bad_char), TARN_ENTRY(DprntMessages::bad_var),
        TARN_ENTRY(DprntMessages::missing_format), TARN_ENTRY(DprntMessages::format_not_digit),
        TARN_ENTRY(DprntMessages::format_not_two_digits), TARN_ENTRY(DprntMessages::too_many_digits),
        TARN_ENTRY(DprntMessages::not_finite), TARN_ENTRY(DprntMessages::truncated),
        TARN_ENTRY(FlowMessages::subprogram_not_found), TARN_ENTRY(FlowMessages::program_name_unknown),
        TARN_ENTRY(FlowMessages::isocall_unsupported),
        TARN_ENTRY(FlowMessages::block_label_not_found), TARN_ENTRY(FlowMessages::call_label_not_found),
        TARN_ENTRY(FlowMessages::setal_alarm), TARN_ENTRY(FlowMessages::fn14_error),
        TARN_ENTRY(FlowMessages::structure_unmatched), TARN_ENTRY(FlowMessages::jump_target_not_found),
        TARN_ENTRY(FlowMessages::system_read), TARN_ENTRY(FlowMessages::program_other_controller),
        TARN_ENTRY(FlowMessages::program_other_controller_by_name), TARN_ENTRY(FlowMessages::repeat_label_not_found),
        TARN_ENTRY(FlowMessages::repeat_count_invalid), TARN_ENTRY(FlowMessages::repeat_count_cut), TARN_ENTRY(ExpanderMessages::proc_parameter_not_given),
        TARN_ENTRY(kMacroUndeclaredAssignment),
        // The interpreter: blocks, named commands and moves.
        TARN_ENTRY(kInterpBlockSkip), TARN_ENTRY(kInterpUnknownCode), TARN_ENTRY(kInterpG65NotExpanded),
        TARN_ENTRY(kInterpIgnoredCode), TARN_ENTRY(kInterpUnsupportedCode), TARN_ENTRY(kInterpUnsupportedCycleCode), TARN_ENTRY(kInterpUnsupportedSettingCode),
        TARN_ENTRY(kInterpUnsupportedMachiningCode), TARN_ENTRY(kInterpOffsetSetting),
        TARN_ENTRY(kInterpDwellPWithPoint), TARN_ENTRY(kInterpWorkOffsetUnknown),
        TARN_ENTRY(kInterpArcWithoutDirection), TARN_ENTRY(kInterpG435WrongConfiguration),
        TARN_ENTRY(kInterpProgramStop), TARN_ENTRY(kInterpProgramStopM00), TARN_ENTRY(kInterpM92AsMachineDatum),
        TARN_ENTRY(kInterpAdditionalWorkOffset), TARN_ENTRY(kInterpToolLengthNoH),
        TARN_ENTRY(kInterpToolLengthUnknown), TARN_ENTRY(kInterpCutterCompNotModelled),
        TARN_ENTRY(kInterpAxisNotOnMachine), TARN_ENTRY(kInterpImplausibleFeed),
        TARN_ENTRY(kInterpG531WithOtherCommands), TARN_ENTRY(kInterpUnexpandedSubprogram), TARN_ENTRY(kInterpReturnEndsProgram), TARN_ENTRY(kInterpIgnoredM),
        TARN_ENTRY(kInterpCallNotRun), TARN_ENTRY(kInterpM198NeedsFiles), TARN_ENTRY(kInterpUnsupportedM),
        TARN_ENTRY(kInterpTiltedPlaneVariant), TARN_ENTRY(kInterpTiltedPlaneBadOrder),
        TARN_ENTRY(kInterpRotateWithoutR), TARN_ENTRY(kInterpRotateAlreadyActive),
        TARN_ENTRY(kInterpRotate3dZeroVector), TARN_ENTRY(kInterpRotateWithCoordinateCommand),
        TARN_ENTRY(kInterpThreadWithoutLead), TARN_ENTRY(kInterpG435QUnsupported),
        TARN_ENTRY(kInterpTiltedPlaneRtcpRotary), TARN_ENTRY(kInterpFcubAsLinear),
        TARN_ENTRY(kInterpUnknownNamedByName), TARN_ENTRY(kInterpUnknownNamedCall), TARN_ENTRY(kInterpUnknownNamed),
        TARN_ENTRY(kInterpUnknownNamedFirst), TARN_ENTRY(kInterpProgramNotLoaded),
        TARN_ENTRY(kInterpStandardCycleNotTimed), TARN_ENTRY(kInterpUnsupportedNamed), TARN_ENTRY(kInterpUnsupportedSettingNamed),
        TARN_ENTRY(kInterpTouchProbeNotTimed), TARN_ENTRY(kInterpFreeContourNotRun), TARN_ENTRY(kInterpIgnoredNamed),
        TARN_ENTRY(kInterpDepartureWithoutEndPoint), TARN_ENTRY(kInterpApproximatedNamed), TARN_ENTRY(kInterpTraoriTransformationNumber),
        TARN_ENTRY(kInterpDynamicsSingleSet), TARN_ENTRY(kInterpCycle832ToleranceNotModelled),
        TARN_ENTRY(kInterpCycle832UnknownMode), TARN_ENTRY(kInterpScaledAdditiveTranslate),
        TARN_ENTRY(kInterpCycle800WithArguments), TARN_ENTRY(kInterpFrameRotationMultiAxis),
        TARN_ENTRY(kInterpNamedCycleWithoutReferencePlane), TARN_ENTRY(kInterpNamedCycleWithoutDepth),
        TARN_ENTRY(kInterpPeckDegressionIgnored), TARN_ENTRY(kInterpCycleOwnRateNotModelled),
        TARN_ENTRY(kInterpFeedAutoWithoutToolCall), TARN_ENTRY(kInterpCycleCallWithoutDefinition),
        TARN_ENTRY(kInterpHeidenhainCycleMissing), TARN_ENTRY(kInterpHeidenhainCycleUpward),
        TARN_ENTRY(kInterpHeidenhainCycleSetup), TARN_ENTRY(kInterpHeidenhainCycleNotConnected),
        TARN_ENTRY(kInterpThreadLeadGoesNegative), TARN_ENTRY(kInterpInverseTimeWithoutF),
        TARN_ENTRY(kInterpToolOffsetUnknown), TARN_ENTRY(kInterpG53Incremental), TARN_ENTRY(kInterpG53WithoutOffsets),
        TARN_ENTRY(kInterpReferenceReturnLeg), TARN_ENTRY(kInterpG29WithoutG28), TARN_ENTRY(kInterpPolarWithoutPole),
        TARN_ENTRY(kInterpDwellRevolutionsUntimed), TARN_ENTRY(kInterpTurnsOutOfRange),
        TARN_ENTRY(kInterpAddressNotModelled), TARN_ENTRY(kInterpWordNotRead), TARN_ENTRY(kInterpRetractToTopNotCounted), TARN_ENTRY(kInterpToolOrientationNotModelled),
        TARN_ENTRY(kInterpFormNotModelled), TARN_ENTRY(kInterpHeidenhainPattern),
        TARN_ENTRY(kInterpHeidenhainPatternUncounted),
        TARN_ENTRY(kInterpPoleOutOfPlane), TARN_ENTRY(kInterpCornerDoesNotFit), TARN_ENTRY(kInterpCornerNotCut),
        TARN_ENTRY(kInterpChamferBesideArc), TARN_ENTRY(kInterpCornerTangent),
        TARN_ENTRY(kInterpPolarArcWithoutAngle), TARN_ENTRY(kInterpArcROverridesIjk), TARN_ENTRY(kInterpArcWithoutCenter),
        TARN_ENTRY(kInterpArcRFullCircle), TARN_ENTRY(kInterpArcZeroRadius),
        TARN_ENTRY(kInterpArcRadiusTooSmall), TARN_ENTRY(kInterpArcEndpointOffCircle),
        TARN_ENTRY(kInterpCtWithoutTangent), TARN_ENTRY(kInterpSpecialArcDegenerate),
        TARN_ENTRY(kInterpCipWithoutIntermediatePoint), TARN_ENTRY(kInterpCipInclinedInSpace),
        TARN_ENTRY(kInterpCycleWithoutR), TARN_ENTRY(kInterpCycleInInverseTime), TARN_ENTRY(kInterpCycleSpindleStop),
        TARN_ENTRY(kInterpCycleWithoutQ), TARN_ENTRY(kInterpCycleZeroDepth), TARN_ENTRY(kInterpHeidenhainCyclePartial),
        TARN_ENTRY(kInterpPeckShrinksToNothing), TARN_ENTRY(kInterpCyclePeckLimit),
        TARN_ENTRY(kInterpCycleDwellRevolutionsUntimed), TARN_ENTRY(kInterpCycleRepeatsWithPoint),
        TARN_ENTRY(kInterpRtcpWithoutKinematics), TARN_ENTRY(kInterpRtcpUnreachable),
        TARN_ENTRY(kInterpRtcpSubdivisionTruncated), TARN_ENTRY(kInterpG435WithoutVector),
        TARN_ENTRY(kInterpG536TargetUnsupported), TARN_ENTRY(kInterpG531WithoutTiltedPlane),
        TARN_ENTRY(kInterpG531WithoutKinematics), TARN_ENTRY(kInterpG531Unreachable), TARN_ENTRY(kInterpDatumTable),
        TARN_ENTRY(kInterpRecordBudget), TARN_ENTRY(kInterpZeroFeed),
    };
    // The lexer's and the parser's, which their stages list themselves.
    for (const MessageDef& def : lex_catalogue()) all.push_back(Entry{"", def});
    for (const MessageDef& def : parse_catalogue()) all.push_back(Entry{"", def});
    return all;
}

#undef TARN_ENTRY

// What a text says when it leaves time out, makes it low or leaves it in
// doubt, in each language the catalogues carry.
constexpr std::string_view kSaysLeftOut[] = {
    // English
    "not counted", "underestimat", "estimate is low", "time is low", "may differ", "not included in the time",
    "not in the time", "come out short", "too long or too short", "are not timed", "is not timed",
    "has no computed time", "cannot be trusted", "may be inaccurate", "not reliable",
    // Chinese
    "沒有計入", "沒有被計入", "未計入", "未被計入", "不計入", "沒有算", "低估", "可能不同",
    "算不出來", "不可信", "不準", "不可靠",
    // Japanese
    "計上していません", "計上されていません", "計上しません", "時間に含まれていません", "過小評価", "異なる可能性", "短く出ます",
    "算出できません", "信頼できません", "不正確",
};

std::string_view saying(const MessageDef& def) {
    for (const std::string_view text : {def.text.zh, def.text.en, def.text.ja}) {
        for (const std::string_view phrase : kSaysLeftOut) {
            if (text.find(phrase) != std::string_view::npos) return phrase;
        }
    }
    return {};
}

// Findings whose texts use those words where nothing of the program's
// machining is missing from the total.
constexpr std::string_view kSaysWhatTheControlLeavesOut[] = {
    // An auxiliary function of the machine (coolant, conveyor): it takes no
    // time here unless the machine file says it does.
    "interp.ignored-m",
    // Blocks after the main program's end, which the control never runs.
    "macro.blocks-after-end-pgm",
};

TEST(CatalogueLeftOut, EveryTextThatSaysTimeIsMissingDeclaresItsKind) {
    std::vector<std::string> silent;
    for (const Entry& e : catalogue()) {
        const std::string_view phrase = saying(e.def);
        if (phrase.empty() || e.def.stops_run || e.def.left_out != LeftOut::None) continue;
        if (std::find(std::begin(kSaysWhatTheControlLeavesOut), std::end(kSaysWhatTheControlLeavesOut), e.def.code) !=
            std::end(kSaysWhatTheControlLeavesOut)) {
            continue;
        }
        silent.push_back(std::string(e.def.code) + " (" + std::string(e.name) + ") says \"" + std::string(phrase) +
                         "\" and declares nothing");
    }
    std::string all;
    for (const std::string& s : silent) all += s + "\n";
    EXPECT_TRUE(silent.empty()) << silent.size() << " silent findings:\n" << all;
}

// A declared kind names what is left out in every language: an entry whose
// kind says so has at least one text that says so too, so a kind is never
// put on a finding whose texts say the time is whole.
TEST(CatalogueLeftOut, EveryDeclaredKindIsSaidInItsTexts) {
    for (const Entry& e : catalogue()) {
        if (e.def.left_out == LeftOut::None) continue;
        // A call the control makes elsewhere and the machine inputs word
        // their doubt in their own way.
        if (e.def.left_out == LeftOut::ReturnPoint || e.def.left_out == LeftOut::MachineInput) continue;
        EXPECT_FALSE(saying(e.def).empty()) << e.def.code << " (" << e.name << ")";
    }
}

// The dialect tables' notes become part of the findings of the codes that
// carry them: each row with a note, written alone in a program of its
// controller, gives findings on its line whose rendered texts say that time
// is missing or in doubt exactly when the finding declares what it leaves
// out. A program of one code stands for every place the code is written.
TEST(CatalogueLeftOut, EveryDialectRowSaysOnlyWhatItsFindingDeclares) {
    struct Family {
        tarn::ControllerFamily family;
        std::string_view end;
    };
    const Family families[] = {{tarn::ControllerFamily::Fanuc, "M30\n"},
                               {tarn::ControllerFamily::Siemens, "M30\n"},
                               {tarn::ControllerFamily::Heidenhain, "END PGM T MM\n"}};
    std::vector<std::string> wrong;
    std::size_t rows = 0;
    for (const Family& f : families) {
        const tarn::Dialect dialect = tarn::dialect_for_family(f.family);
        std::vector<std::string> lines;
        for (const tarn::GCodeEntry& row : dialect.g_codes) {
            if (row.command.has_note_payload()) lines.push_back(tarn::format_code(tarn::CodeKind::G, row.code));
        }
        for (const tarn::MCodeEntry& row : dialect.m_codes) {
            if (!row.command.note.empty()) lines.push_back(tarn::format_code(tarn::CodeKind::M, row.code));
        }
        // A named row alone, and with a coordinate (a departure to an end
        // point is timed otherwise than one by its length alone).
        const std::string coordinate = f.family == tarn::ControllerFamily::Heidenhain ? " X+10" : " X10";
        for (const tarn::NamedEntry& row : dialect.named) {
            if (!row.command.has_note_payload()) continue;
            lines.push_back(std::string(row.name));
            lines.push_back(std::string(row.name) + coordinate);
        }
        for (const std::string& line : lines) {
            tarn::Session session;
            session.set_controller(f.family);
            const std::string head = f.family == tarn::ControllerFamily::Heidenhain ? "BEGIN PGM T MM\n" : "";
            session.estimate(head + line + "\n" + std::string(f.end), std::nullopt, {});
            const tarn::Analysis& a = *session.last_analysis();
            const std::uint32_t at = head.empty() ? 1 : 2;
            for (const tarn::Diagnostic& d : a.diagnostics.records) {
                if (d.pos.line != at || d.code.starts_with("lex.") || d.code.starts_with("parse.")) continue;
                ++rows;
                MessageDef said{d.code, d.severity, {d.message, {}, {}}};
                const std::string_view phrase = saying(said);
                const bool declares = tarn::left_out_kind(d) != LeftOut::None;
                const bool excused = std::find(std::begin(kSaysWhatTheControlLeavesOut),
                                               std::end(kSaysWhatTheControlLeavesOut),
                                               d.code) != std::end(kSaysWhatTheControlLeavesOut);
                if (!phrase.empty() && !declares && !excused) {
                    wrong.push_back(line + " [" + std::string(d.code) + "] says \"" + std::string(phrase) +
                                    "\" and declares nothing: " + d.message);
                }
                if (phrase.empty() && declares && d.left_out != LeftOut::MachineInput &&
                    d.left_out != LeftOut::ReturnPoint) {
                    wrong.push_back(line + " [" + std::string(d.code) + "] declares what it leaves out and says nothing "
                                    "of it: " + d.message);
                }
            }
        }
    }
    EXPECT_GT(rows, 50u);
    std::string all;
    for (const std::string& w : wrong) all += w + "\n";
    EXPECT_TRUE(wrong.empty()) << all;
}

// The sweep: every catalogue entry defined in a stage's headers is walked
// above, so a new entry cannot escape the walk.
TEST(CatalogueLeftOut, TheWalkCoversEveryEntryOfTheSources) {
    const char* root = std::getenv("TARN_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::set<std::string> walked;
    for (const Entry& e : catalogue()) {
        const std::string_view name = e.name.substr(e.name.rfind(':') == std::string_view::npos ? 0 : e.name.rfind(':') + 1);
        if (!name.empty()) walked.insert(std::string(name));
    }
    std::vector<std::string> missing;
    std::size_t seen = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(std::filesystem::path(root) / "engine")) {
        const std::filesystem::path& path = item.path();
        if (path.extension() != ".hpp" || path.parent_path().filename() != "src") continue;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        constexpr std::string_view kDef = "constexpr MessageDef ";
        for (std::size_t at = s.find(kDef); at != std::string::npos; at = s.find(kDef, at + 1)) {
            std::size_t end = at + kDef.size();
            while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) ++end;
            const std::string name = s.substr(at + kDef.size(), end - at - kDef.size());
            // A table of entries (name[] = {...}) lists entries defined above it.
            if (end < s.size() && s[end] == '[') continue;
            ++seen;
            if (walked.count(name) == 0) missing.push_back(path.filename().string() + ": " + name);
        }
    }
    EXPECT_GT(seen, 100u);
    std::string all;
    for (const std::string& m : missing) all += m + "\n";
    EXPECT_TRUE(missing.empty()) << all;
}

}  // namespace
