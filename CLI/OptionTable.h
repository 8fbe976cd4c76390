// The 43 options of ZYNTexToolCLI: keywords, ids, parameter kinds and the three
// help texts of each, plus the printers of the option list and of one option's
// help. Everything here is a constant table; nothing is loaded.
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

// One option-table record. Kind 0: no parameter token; 1 or 2: at most one,
// split at commas (the parser treats 1 and 2 alike).
struct SOptionDefinition {
    const char* Keyword;
    int32_t Id;
    int32_t Kind;
};

// The option table in id order, and the identical copy the parser builds its
// keyword map from.
extern const SOptionDefinition kOptionTable[eNumOptions];
extern const SOptionDefinition kParserOptionTable[eNumOptions];

// Help texts indexed by OptionId. Every short and long help ends in a line feed.
extern const char* const kShortHelp[eNumOptions];
extern const char* const kParameterSyntax[eNumOptions];
extern const char* const kLongHelp[eNumOptions];

// Banner and the whole option list, on standard output.
void PrintOptionList();
// Long help and usage line of one option (plus the name lists for f and q).
void PrintOptionHelp(int32_t id);

} // namespace zyntexture
