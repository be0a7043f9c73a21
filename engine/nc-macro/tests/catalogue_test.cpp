#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "tarn/core/catalogue_check.hpp"
#include "tarn/macro/expander_messages.hpp"
#include "tarn/macro/messages.hpp"

namespace tarn {
namespace {

// Every finding the macro stage can report.
const MessageDef kAllMacroMessages[] = {
    kMacroBadVariableIndex,
    kMacroWriteToNullVar,
    kMacroUnsupportedSystemVar,
    kMacroModalGroupUnknown,
    kMacroPositionAxisOutOfRange,
    kMacroBadExpr,
    kMacroNullVariableIndex,
    kMacroSystemVariableUnsupported,
    kMacroUndeclaredVariable,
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
    ExpanderMessages::output_limit,
    ExpanderMessages::fast_path_expr,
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
    ExpanderMessages::do_iteration_limit,
    ExpanderMessages::missing_end,
    ExpanderMessages::end_without_do,
    ExpanderMessages::loop_iteration_limit,
    ExpanderMessages::execution_limit,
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
