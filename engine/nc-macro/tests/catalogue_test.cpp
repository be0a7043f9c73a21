#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "tarn/test/catalogue_check.hpp"
#include "../src/expander_messages.hpp"
#include "../src/flow_messages.hpp"
#include "../src/dprnt.hpp"
#include "../src/call_messages.hpp"
#include "../src/messages.hpp"

namespace tarn {
namespace {

// Every finding the macro stage can report.
const MessageDef kAllMacroMessages[] = {
    kMacroBadVariableIndex,
    kMacroWriteToNullVar,
    kMacroUnsupportedSystemVar,
    kMacroFrameWriteNotApplied,
    kMacroModalGroupUnknown,
    kMacroPositionAxisOutOfRange,
    kMacroBadExpr,
    kMacroNullVariableIndex,
    kMacroSystemVariableUnsupported,
    kMacroUndeclaredVariable,
    kMacroUndeclaredAssignment,
    kMacroQParameterPreset,
    kMacroQParameterUnset,
    kMacroDivideByZero,
    kMacroDivideByZeroMod,
    kMacroNonFinite,
    kMacroNonFiniteFunction,
    kMacroFunctionArity,
    kMacroNotAFunction,
    kMacroUnsupportedFunction,
    kMacroDomainErrorAsin,
    kMacroDomainErrorAcos,
    kMacroDomainErrorSqrt,
    kMacroDomainErrorLn,
    kMacroAdpArgument,
    kMacroAdpBadNumber,
    kMacroAdpRange,
    kMacroPrmBadParam,
    kMacroPrmBadBitIndex,
    kMacroPrmBadAxisIndex,
    kMacroPrmNoData,
    ExpanderMessages::program_too_large,
    ExpanderMessages::proc_parameter_not_given,
    ExpanderMessages::output_limit,
    ExpanderMessages::fast_path_expr,
    ExpanderMessages::address_assignment,
    ExpanderMessages::fast_path_statement,
    ExpanderMessages::modal_call_depth_limit,
    ExpanderMessages::modal_subprogram_not_found,
    ExpanderMessages::subprogram_depth_limit,
    ExpanderMessages::proc_save_not_modelled,
    ExpanderMessages::proc_address_parameter,
    ExpanderMessages::null_address_value,
    ExpanderMessages::assign_system_variable_unsupported,
    ExpanderMessages::assign_null_variable_index,
    ExpanderMessages::bad_assign_target,
    ExpanderMessages::bad_goto_target,
    ExpanderMessages::label_not_found,
    ExpanderMessages::alarm,
    ExpanderMessages::alarm_without_text,
    ExpanderMessages::do_iteration_limit,
    ExpanderMessages::missing_end,
    ExpanderMessages::end_without_do,
    ExpanderMessages::loop_iteration_limit,
    ExpanderMessages::execution_limit,
    FanucCallMessages::g65_without_p,
    FanucCallMessages::g66_without_p,
    FanucCallMessages::g67_without_g66,
    FanucCallMessages::modal_call_nesting,
    FanucCallMessages::m98_without_p,
    FanucCallMessages::m99_in_main,
    FanucCallMessages::m99_return_point,
    FanucCallMessages::macro_not_found,
    FanucCallMessages::subprogram_not_found,
    FanucCallMessages::file_subprogram_not_found,
    FanucCallMessages::macro_call_depth_limit,
    FanucCallMessages::g65_argument_ii,
    FanucCallMessages::g65_too_many_ijk,
    DprntMessages::bprnt_not_implemented,
    DprntMessages::dprnt_without_popen,
    DprntMessages::unbalanced,
    DprntMessages::bad_char,
    DprntMessages::bad_var,
    DprntMessages::missing_format,
    DprntMessages::format_not_digit,
    DprntMessages::format_not_two_digits,
    DprntMessages::too_many_digits,
    DprntMessages::not_finite,
    DprntMessages::truncated,
    FlowMessages::subprogram_not_found,
    FlowMessages::program_name_unknown,
    FlowMessages::isocall_unsupported,
    FlowMessages::block_label_not_found,
    FlowMessages::call_label_not_found,
    FlowMessages::repeat_label_not_found,
    FlowMessages::repeat_count_invalid,
    FlowMessages::structure_unmatched,
    FlowMessages::jump_target_not_found,
    FlowMessages::system_read,
};

TEST(MacroCatalogue, SamePlaceholdersInEveryLanguage) {
    const auto problems = check_catalogue_placeholders(kAllMacroMessages);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(MacroCatalogue, CodesBelongToTheMacroStage) {
    for (const MessageDef& def : kAllMacroMessages) {
        EXPECT_EQ(def.code.substr(0, 6), "macro.") << def.code;
    }
}

}  // namespace
}  // namespace tarn
