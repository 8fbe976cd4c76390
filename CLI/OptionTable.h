// The options of ZYNTexToolCLI as a table built from their rows
// (OptionList.h), plus the printers of the option list and of
// one option's help. Everything here is a constant table; nothing is loaded.
#pragma once

#include "OptionList.h"

#include <cstdint>
#include <string>

namespace zyntexture {

// Option ids in row order; the index of every per-option array of the front end.
enum OptionId : int32_t {
#define ZYN_OPTION_ID(id, keyword, kind, dash, syntax, shortHelp, longHelp, rule) id,
    ZYN_OPTIONS(ZYN_OPTION_ID)
#undef ZYN_OPTION_ID
    eNumOptions
};

// Which parameter tokens that begin with a dash (and name no option) an
// option takes. Where its value can never begin with one (a path, a name),
// such a token is a mistyped option, which the parser names and ignores:
// -o -outt must not save a file named "-outt" (a path that begins with a
// dash is written ./-name).
enum class EDashValue : int32_t {
    Never,
    Number,   // a negative number: '-' and a digit, or "-." and a digit
    CubeFace, // a face list that starts with -X, -Y or -Z, in either case
    Sign,     // the sign '-', so any such token, which the rule checks whole
    Topic,    // a help topic: an option named with its dash, a keyword included
};

namespace optionrules {
struct SRule;
}

// One option: its keyword, id, parameter kind (0: no parameter token; 1 or 2:
// at most one, split at commas; the parser treats 1 and 2 alike), which dash
// tokens can be its parameter, help texts and validation rule. Every short
// and long help ends in a line feed.
struct SOptionDefinition {
    const char* Keyword;
    int32_t Id;
    int32_t Kind;
    EDashValue Dash;
    const char* Syntax;
    const char* ShortHelp;
    const char* LongHelp;
    bool (*Validate)(optionrules::SRule& rule);
};

// The option table, one row per option in id order; the parser builds its
// keyword map from it, the help printers and the validation read it.
extern const SOptionDefinition kOptionTable[eNumOptions];

// Banner and the whole option list, on standard output.
void PrintOptionList();
// Long help and usage line of one option (plus the name lists for f and q).
void PrintOptionHelp(int32_t id);

} // namespace zyntexture
