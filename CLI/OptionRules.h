// The validation rules of the options, named by the option rows: each turns
// its option's parameters into typed values, or appends the error to the run
// log and returns false. Options may share a rule.
#pragma once

#include "OptionList.h"

namespace zyntexture::optionrules {

struct SRule;

#define ZYN_OPTION_RULE(id, keyword, kind, dash, syntax, shortHelp, longHelp, rule) [[nodiscard]] bool rule(SRule& r);
ZYN_OPTIONS(ZYN_OPTION_RULE)
#undef ZYN_OPTION_RULE

} // namespace zyntexture::optionrules
