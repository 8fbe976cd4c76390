// The 43 options of ZYNTexToolCLI, one row each (keyword, id, parameter kind,
// help texts, validation rule), plus the printers of the option list and of
// one option's help. Everything here is a constant table; nothing is loaded.
#pragma once

#include <cstdint>
#include <string>

namespace zyntexture {

// Option ids in table order; the index of every per-option array of the front end.
enum OptionId : int32_t {
    eOptInput = 0,
    eOptInputColourSpace = 1,
    eOptOutput = 2,
    eOptNoOutput = 3,
    eOptDecompress = 4,
    eOptCube = 5,
    eOptEquiToCube = 6,
    eOptArray = 7,
    eOptPad = 8,
    eOptLegacyZYN = 9,
    eOptResize = 10,
    eOptSquare = 11,
    eOptPowerOfTwo = 12,
    eOptResizeFilter = 13,
    eOptRotate = 14,
    eOptFlip = 15,
    eOptBorder = 16,
    eOptPreMultiply = 17,
    eOptAlphaBleed = 18,
    eOptNormalMap = 19,
    eOptMipMaps = 20,
    eOptMipFilter = 21,
    eOptColourMips = 22,
    eOptFormat = 23,
    eOptQuality = 24,
    eOptDither = 25,
    eOptMaxRange = 26,
    eOptJobs = 27,
    eOptIBLDiffuse = 28,
    eOptIBLSpecular = 29,
    eOptIncludeRoughnessZero = 30,
    eOptSilent = 31,
    eOptHelp = 32,
    eOptRed = 33,
    eOptGreen = 34,
    eOptBlue = 35,
    eOptAlpha = 36,
    eOptDiff = 37,
    eOptResizeCanvas = 38,
    eOptSquareCanvas = 39,
    eOptPowerOfTwoCanvas = 40,
    eOptOffsetCanvas = 41,
    eOptCentreCanvas = 42,
    eNumOptions = 43,
};

namespace optionrules {
struct SRule;
}

// One option: its keyword, id, parameter kind (0: no parameter token; 1 or 2:
// at most one, split at commas; the parser treats 1 and 2 alike), help texts
// and validation rule. Every short and long help ends in a line feed.
struct SOptionDefinition {
    const char* Keyword;
    int32_t Id;
    int32_t Kind;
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
