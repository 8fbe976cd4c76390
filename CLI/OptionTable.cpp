/*
 * Prints the banner and the aligned option list, and one option's long help, all read from
 * kOptionTable, whose rows come from the ZYN_OPTIONS list in id order.
 */
#include "OptionTable.h"

#include "FormatNames.h"
#include "LibraryCredits.h"
#include "OptionRules.h"

#include <cstdio>
#include <cstring>

namespace zyntexture {

// The table built from the option rows, in id order.
constexpr SOptionDefinition kOptionTable[eNumOptions] = {
#define ZYN_OPTION_ROW(id, keyword, kind, dash, syntax, shortHelp, longHelp, rule) \
    {keyword, id, kind, EDashValue::dash, syntax, shortHelp, longHelp, optionrules::rule},
    ZYN_OPTIONS(ZYN_OPTION_ROW)
#undef ZYN_OPTION_ROW
};


namespace {

// Identifies the build in the banner's first line.
constexpr const char* kBuildIdentifier = "linux-x86_64";

// The syntax column is the longest keyword plus syntax, plus one, so that every syntax is followed
// by at least one space.
int OptionListColumnWidth()
{
    size_t widest = 0;
    for (const SOptionDefinition& option : kOptionTable) {
        const size_t width = std::strlen(option.Keyword) + std::strlen(option.Syntax);
        widest = width > widest ? width : widest;
    }
    return int(widest) + 1;
}

} // namespace

void PrintOptionList()
{
    std::printf("ZYNTexToolCLI v%d.%d (Zynthar SDK %s)\n", 5, 3, kBuildIdentifier);
    std::printf("%s\n", "ZYNTexLib v5.3.0");
    PrintLibraryCredits();
    std::printf("\nFor further support, please get in touch via:\n");
    std::printf("Developer Forums: https://forums.zynthar.example/\n");
    std::printf("Support Portal: https://support.zynthar.example/\n");
    std::printf("\nUsage: ZYNTexToolCLI -i files... [options]\nOptions:\n");
    const int column = OptionListColumnWidth();
    for (const SOptionDefinition& option : kOptionTable) {
        const int keywordLength = int(std::strlen(option.Keyword));
        // The negative width left-justifies the syntax in a field of column minus keyword length,
        // so every short help starts at character column plus two: with column 11, a one-letter
        // keyword gives '-k ' plus a 10-wide field, 13 in all. ShortHelp ends in a line feed, so
        // the format adds none.
        std::printf("-%s %*s%s", option.Keyword, keywordLength - column, option.Syntax,
                    option.ShortHelp);
    }
}

void PrintOptionHelp(int32_t id)
{
    // An id outside the table prints nothing.
    if (id < 0 || id >= eNumOptions)
        return;
    const SOptionDefinition& option = kOptionTable[id];
    std::printf("%sUsage: -%s %s\n", option.LongHelp, option.Keyword, option.Syntax);
    if (id == eOptFormat)
        PrintEncodeFormatNames();
    else if (id == eOptQuality)
        PrintQualityNames();
}

} // namespace zyntexture
