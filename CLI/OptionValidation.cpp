/*
 * Checks a parsed command line and turns each option's parameter strings into typed values in
 * SRunOptions. ValidateOptions first runs CheckCombinations. It then walks the parser's Order,
 * building an SRule for each option and calling the rule that kOptionTable names for it. Each rule
 * writes into Run.Values at its own id and may set ImageOperation or JobCount. The first failing
 * step stops everything, with its error appended to the log. CheckOutputOptions runs last because
 * its output name and format checks need the values that the walk stores for -o, -diff, -f and -i.
 */
#include "OptionValidation.h"

#include "OptionRules.h"

#include "PipelineSteps.h"
#include "FormatNames.h"
#include "NumberParsing.h"
#include "OutputNames.h"
#include "PixelFormatNames.h"
#include "ZYNTexLib/StringUtils.h"
#include "TranscodeOptions.h"
#include "ZYNTexLib/IBL.h"

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace zyntexture {

std::string MissingParameterMessage(const std::string& name)
{
    // The name ends in its own '. ' (as in "Input. "), which is why the text after it starts
    // without a space.
    return "Error: Insufficient parameters specified for " + name + "Please see -help for valid parameters.\n";
}

std::string InvalidValueMessage(const std::string& name)
{
    return "Error: Invalid values chosen for " + name + "Please see -help for valid parameters.\n";
}

void PrintSurplusWarning(const char* label)
{
    // This only prints a warning: the caller still succeeds, reads just its first parameters and
    // ignores the rest.
    PrintProgress("%s %s, %s %s\n", "Warning: More parameters specified than required for ", label,
                  "additional parameters ignored. ", "Please see -help for valid parameters.\n");
}

namespace optionrules {

using Params = std::vector<std::string>;

// What one rule works on.
struct SRule {
    const CCommandLineParser& Parser;
    std::string& Log;
    SRunOptions& Run;
    int32_t Id;
    Params P;

    // Each rule writes its typed result here, into the slot of its own option id.
    SOptionValues& Values() { return Run.Values[Id]; }
    size_t Count() const { return P.size(); }
    // Missing, Invalid and Fail append to the log and return false, so a rule can end with return
    // r.Missing(...).
    bool Missing(const char* name)
    {
        Log += MissingParameterMessage(name);
        return false;
    }
    bool Invalid(const std::string& name)
    {
        Log += InvalidValueMessage(name);
        return false;
    }
    bool Fail(const std::string& message)
    {
        Log += message;
        // Adds the line feed a message lacks, as the resize and canvas conflict texts do; an empty
        // message adds nothing.
        if (!message.empty() && message.back() != '\n')
            Log += '\n';
        return false;
    }
    void WarnAbove(size_t allowed, const char* label) const
    {
        if (P.size() > allowed)
            PrintSurplusWarning(label);
    }
    // RuleCube and RuleEquiToCube each test for the other, so their conflict is caught whichever
    // of them the walk reaches first.
    bool Present(int32_t id) const { return Parser.IsPresent(id); }
    // The parser splits a value at its commas, so a file name cannot hold
    // one: an option that takes a file name and a fixed number of parameters
    // after it, given more, was given a name with a comma, and its first
    // piece would name a file the user never gave (and -o would overwrite
    // it). False, with the error, for more than allowed parameters.
    bool NameNotCut(size_t allowed, const char* takes)
    {
        // Example: -o a,b.png arrives as {"a", "b.png"}; with one parameter allowed, the token is
        // rejoined to 'a,b.png' and reported as splitting at its comma into 2 parameters.
        if (P.size() <= allowed)
            return true;
        std::string token = P[0];
        for (size_t i = 1; i < P.size(); ++i)
            token += "," + P[i];
        return Fail("Error: -" + std::string(kOptionTable[Id].Keyword) + " takes " + takes + ", and '" + token +
                    "' splits at its comma" + (P.size() > 2 ? "s" : "") + " into " + std::to_string(P.size()) +
                    " parameters: a file name cannot hold a comma.\n");
    }
    // Parameter i as a number of the option's kind and range, or the
    // option's invalid-value error.
    bool Integer(size_t i, const SIntRange& range, const char* name, int64_t& value)
    {
        // Invalid runs only when ReadInteger fails, and it returns false; callers check Count
        // before passing i.
        return ReadInteger(P[i], range, value) || Invalid(name);
    }
    bool Real(size_t i, float min, float max, const char* name, float& value)
    {
        return ReadFloat(P[i], min, max, value) || Invalid(name);
    }
};

// "nearest", "linear", "cubic" in any case -> 0, 1, 2; -1 for anything else.
int32_t ParseFilterName(const std::string& text)
{
    // The name is lower-cased first, so LINEAR and Linear both give 1.
    const std::string name = ToLowerCopy(text);
    if (name == "nearest")
        return 0;
    if (name == "linear")
        return 1;
    if (name == "cubic")
        return 2;
    return -1;
}

// "-" -> 0, "+" -> 1, anything else -> -1. The whole text is the sign: "-x"
// is a mistake, not "-" with something after it.
int32_t ParseSign(const std::string& text)
{
    return text == "-" ? 0 : text == "+" ? 1 : -1;
}

int32_t ParseAxis(const std::string& text)
{
    const std::string axis = ToLowerCopy(text);
    return axis == "x" ? 0 : axis == "y" ? 1 : axis == "z" ? 2 : -1;
}

bool RuleInput(SRule& r)
{
    if (r.Count() == 0)
        return r.Missing("Input. ");
    // Every parameter is kept, so several input files can follow one -i, in the order typed.
    r.Values().Strings = r.P;
    return true;
}

bool RuleInputColourSpace(SRule& r)
{
    if (r.Count() == 0)
        return r.Missing("Input Colourspace. ");
    const std::string name = ToLowerCopy(r.P[0]);
    if (name != "lrgb" && name != "srgb")
        return r.Invalid("Input Colourspace. '" + r.P[0] + "' is none of the valid colour spaces, 'lRGB' and "
                         "'sRGB'. ");
    // Only the first parameter is read, with no warning when more are given; sRGB is stored as 1
    // and lRGB as 0.
    r.Values().Ints = {name == "srgb" ? 1 : 0};
    return true;
}

bool RuleOutput(SRule& r)
{
    // This runs first, so -o a,b is refused instead of saving to 'a'.
    if (!r.NameNotCut(1, "one file name"))
        return false;
    if (r.Count() == 0)
        return r.Missing("Output. ");
    // Whether the name may be a picture's depends on whether anything is
    // saved under it, which the options after the walk tell.
    r.Values().Strings = {r.P[0]};
    return true;
}

bool RuleDecompress(SRule& r)
{
    if (!r.NameNotCut(1, "one file name"))
        return false;
    // The file name is optional; without one nothing is stored and the option still passes.
    if (r.Count() == 0)
        return true;
    const std::string error = CheckSurfaceImageName(r.P[0]);
    if (!error.empty())
        return r.Fail(error);
    r.Values().Strings = {r.P[0]};
    return true;
}

const char* const kCubeAndEquiError = "Error: The 'cube' and 'equi2cube' options cannot be used together.\n";

// The cube face a name stands for, in the order faces are stored (+X, -X,
// +Y, -Y, +Z, -Z); -1 for anything else. A missing sign means +.
const char* const kCubeFaceNames[] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};

int32_t ParseCubeFace(const std::string& text)
{
    std::string name = ToUpperCopy(text);
    // A single letter gains a plus: "x" becomes "+X" (0), while "-y" stays "-Y" and gives 3.
    if (name.size() == 1)
        name = "+" + name;
    for (int32_t face = 0; face < 6; ++face)
        if (name == kCubeFaceNames[face])
            return face;
    return -1;
}

// Stores the face count, then the face each of the six inputs of a cube
// map becomes, in input order.
bool RuleCube(SRule& r)
{
    if (r.Present(eOptEquiToCube))
        return r.Fail(kCubeAndEquiError);
    // The list holds either no faces, which keeps the identity order set below, or all six.
    if (r.Count() != 0 && r.Count() != 6)
        return r.Invalid("Cube Faces. ");
    // values[0] is the face count 6 and values[1 + i] is the face of input i; with no parameters
    // they stay 0 to 5.
    std::vector<int32_t> values = {6, 0, 1, 2, 3, 4, 5};
    for (size_t i = 0; i < r.Count(); ++i) {
        const int32_t face = ParseCubeFace(r.P[i]);
        if (face < 0)
            return r.Invalid("Cube Face. ");
        // Each face is compared only with the faces already placed, so "+x,+x,..." fails at the
        // second entry, because values[1] already holds 0.
        for (size_t earlier = 0; earlier < i; ++earlier)
            if (values[1 + earlier] == face)
                return r.Invalid("Cube Face. " + std::string(kCubeFaceNames[face]) +
                                 " is named twice; each face must be named once. ");
        values[1 + i] = face;
    }
    r.Values().Ints = values;
    r.Run.ImageOperation = true;
    return true;
}

bool RuleEquiToCube(SRule& r)
{
    if (r.Present(eOptCube))
        return r.Fail(kCubeAndEquiError);
    // The filter is linear (1) when none is named.
    int32_t filter = 1;
    if (r.Count() != 0) {
        r.WarnAbove(1, "Equi 2 Cube");
        filter = ParseFilterName(r.P[0]);
        if (filter < 0)
            return r.Invalid("Equi 2 Cube. ");
    }
    r.Values().Ints = {filter};
    r.Run.ImageOperation = true;
    return true;
}

bool RuleSetsFlag(SRule& r)
{
    // Checks nothing; it only marks the run as one that changes the image.
    r.Run.ImageOperation = true;
    return true;
}

bool RulePad(SRule& r)
{
    // Without a parameter there is nothing to align to.
    if (r.Count() == 0)
        return r.Missing("Padding Amount. ");
    int64_t value = 0;
    // The range 2 to 8 still lets 3, 5, 6 and 7 through, so the set check below keeps only 2, 4
    // and 8.
    if (!r.Integer(0, {2, 8}, "Padding Amount. ", value))
        return false;
    if (value != 2 && value != 4 && value != 8)
        return r.Invalid("Padding Amount. ");
    r.Values().Ints = {int32_t(value)};
    return true;
}

// -r and -rcanvas: one or two sizes from 1 to the largest side; without
// them the option would do nothing.
bool ReadSizes(SRule& r, const char* label, const char* name)
{
    r.WarnAbove(2, label);
    if (r.Count() == 0)
        return r.Missing(name);
    // Pushes each size in the order given, at most two, each from 1 to kMaxTextureSide.
    for (size_t i = 0; i < r.Count() && i < 2; ++i) {
        int64_t value = 0;
        if (!r.Integer(i, {1, kMaxTextureSide}, name, value))
            return false;
        r.Values().Ints.push_back(int32_t(value));
    }
    r.Run.ImageOperation = true;
    return true;
}

bool RuleResize(SRule& r)
{
    // -square and -pot may combine with each other but not with -r; only this rule tests the pair,
    // so the error is raised when -r is validated while either of them is present.
    if (r.Present(eOptSquare) || r.Present(eOptPowerOfTwo))
        return r.Fail("Error: Incompatible resize operations have been specified. " +
                      std::string(kOptionTable[eOptResize].Keyword) + " must be used independently, only " +
                      kOptionTable[eOptSquare].Keyword + " and " + kOptionTable[eOptPowerOfTwo].Keyword +
                      " can be used together.");
    return ReadSizes(r, "Resize", "Resize. ");
}

bool RuleResizeCanvas(SRule& r)
{
    if (r.Present(eOptSquareCanvas) || r.Present(eOptPowerOfTwoCanvas))
        return r.Fail("Error: Incompatible resize canvas operations have been specified. " +
                      std::string(kOptionTable[eOptResizeCanvas].Keyword) +
                      " must be used independently, only " + kOptionTable[eOptSquareCanvas].Keyword +
                      " and " + kOptionTable[eOptPowerOfTwoCanvas].Keyword + " can be used together.");
    return ReadSizes(r, "Resize Canvas", "Resize Canvas. ");
}

// -square, -pot and their canvas forms: an optional '-' or '+'.
bool ReadDirection(SRule& r, const char* label, const char* name)
{
    r.WarnAbove(1, label);
    // The direction is '+' (1) when no sign is given; '-' gives 0.
    int32_t direction = 1;
    if (r.Count() != 0) {
        direction = ParseSign(r.P[0]);
        if (direction < 0)
            return r.Invalid(name);
    }
    r.Values().Ints = {direction};
    r.Run.ImageOperation = true;
    return true;
}

bool RuleSquare(SRule& r) { return ReadDirection(r, "Square Resize", "Square Resize. "); }
bool RulePowerOfTwo(SRule& r) { return ReadDirection(r, "Power of Two Resize", "Powere of Two Resize. "); }
bool RuleSquareCanvas(SRule& r) { return ReadDirection(r, "Square Resize Canvas", "Square Resize Canvas. "); }
bool RulePowerOfTwoCanvas(SRule& r)
{
    return ReadDirection(r, "Power of Two Resize Canvas", "Power of Two Resize Canvas. ");
}

bool RuleResizeFilter(SRule& r)
{
    r.WarnAbove(1, "Resize Filter");
    if (r.Count() == 0)
        return r.Missing("Resize Filter. ");
    const int32_t filter = ParseFilterName(r.P[0]);
    if (filter < 0)
        return r.Invalid("Resize Filter. ");
    r.Values().Ints = {filter};
    return true;
}

bool RuleRotate(SRule& r)
{
    r.WarnAbove(2, "Rotate");
    // The axis and the sign are both required; Ints holds {axis, direction}, so y,- gives {1, 0}.
    if (r.Count() < 2)
        return r.Missing("Rotate. ");
    const int32_t axis = ParseAxis(r.P[0]);
    if (axis < 0)
        return r.Invalid("Rotate Axis. ");
    const int32_t direction = ParseSign(r.P[1]);
    if (direction < 0)
        return r.Invalid("Rotate Direction. ");
    r.Values().Ints = {axis, direction};
    r.Run.ImageOperation = true;
    return true;
}

bool RuleFlip(SRule& r)
{
    r.WarnAbove(2, "Flip");
    if (r.Count() == 0)
        return r.Missing("Flip. ");
    const int32_t axis = ParseAxis(r.P[0]);
    if (axis < 0)
        return r.Invalid("Flip Axis. ");
    r.Values().Ints = {axis};
    // The optional second parameter must be exactly 'flag' in lower case; it adds a 1 after the
    // axis.
    if (r.Count() >= 2) {
        if (r.P[1] != "flag")
            return r.Invalid("Flip Set Flag. ");
        r.Values().Ints.push_back(1);
    }
    r.Run.ImageOperation = true;
    return true;
}

bool RuleBorder(SRule& r)
{
    r.WarnAbove(2, "Border");
    // Both values are optional; with none, Ints stays empty and only the image-operation flag is
    // set.
    for (size_t i = 0; i < r.Count() && i < 2; ++i) {
        int64_t value = 0;
        if (!r.Integer(i, {0, kMaxTextureSide}, "Border. ", value))
            return false;
        r.Values().Ints.push_back(int32_t(value));
    }
    r.Run.ImageOperation = true;
    return true;
}

bool IsValidChannelOrder(const std::string& order)
{
    // counts[i] is how often letters[i] appears. Each letter may appear at most once, and the sum
    // must equal the length, so any other character fails: "xzy" passes, "xxy" fails the count,
    // and "xyq" sums to 2 against a length of 3.
    size_t counts[4] = {0, 0, 0, 0};
    const char letters[4] = {'x', 'y', 'z', 'h'};
    for (char c : order)
        for (int i = 0; i < 4; ++i)
            counts[i] += c == letters[i];
    for (size_t count : counts)
        if (count > 1)
            return false;
    return counts[0] + counts[1] + counts[2] + counts[3] == order.size();
}

bool RuleNormalMap(SRule& r)
{
    r.WarnAbove(2, "Normal Map");
    float scale = 1.0f;
    // The lower bound is the smallest positive float, so zero and negative scales are refused;
    // without a parameter the scale is 1.
    if (r.Count() >= 1 &&
        !r.Real(0, std::numeric_limits<float>::denorm_min(), FLT_MAX, "Normal Map Scale. ", scale))
        return false;
    r.Values().Floats = {scale};
    std::string order = "xyz";
    if (r.Count() >= 2) {
        // The order is lower-cased before the check, since IsValidChannelOrder matches only
        // lower-case letters.
        order = ToLowerCopy(r.P[1]);
        // An empty order would save a picture without any of the map's channels.
        if (order.empty())
            return r.Invalid("Normal Map Channel Order. The order names no channel. ");
        if (!IsValidChannelOrder(order))
            return r.Invalid("Normal Map Channel Order. ");
    }
    r.Values().Strings = {order};
    r.Run.ImageOperation = true;
    return true;
}

bool RuleMipMaps(SRule& r)
{
    r.WarnAbove(1, "MIP Maps");
    // Without a parameter the count is 0xFFFFFFFF. The value passes through uint32_t, so its bits
    // survive in the int32_t slot and read back unchanged as unsigned.
    int64_t count = 0xFFFFFFFF;
    if (r.Count() >= 1 && !r.Integer(0, {0, 0xFFFFFFFF}, "Number of MIP-Maps. ", count))
        return false;
    r.Values().Ints = {int32_t(uint32_t(count))};
    r.Run.ImageOperation = true;
    return true;
}

bool RuleMipFilter(SRule& r)
{
    r.WarnAbove(1, "MIP-Map Filter");
    // This rule words its own messages instead of using Missing and Invalid.
    if (r.Count() == 0)
        return r.Fail("Error: Insufficient parameters specified for MIP Map Filter, please check -help for "
                      "valid parameters.\n");
    const int32_t filter = ParseFilterName(r.P[0]);
    if (filter < 0)
        return r.Fail("Error: Invalid MIP-Map Filter chosen. Please see -help for more info.\n");
    r.Values().Ints = {filter};
    return true;
}

// Float channels exist only in a few widths.
bool HasValidFloatWidths(ZYNTexLibPixelFormat format, uint32_t type)
{
    for (uint32_t i = 0; i < 4; ++i) {
        // A width of 0 is skipped, so absent channels pass; types other than the two float types
        // always pass.
        const uint32_t width = ChannelWidthAt(format, i);
        if (type == SignedFloat && width != 0 && width != 16 && width != 32)
            return false;
        if (type == UnsignedFloat && width != 0 && width != 10 && width != 11 && width != 16)
            return false;
    }
    return true;
}

bool RuleFormat(SRule& r)
{
    r.WarnAbove(3, "Encode");
    // The encoding step needs all four values; a bare -f has none to give.
    if (r.Count() == 0)
        return r.Missing("Encode Format. ");
    ZYNTexLibPixelFormat format;
    ClearPixelType(format);
    // A format that fails to parse gets the more specific error when it names more than four
    // channels.
    if (!ParsePixelFormat(r.P[0], format)) {
        if (HasMoreThanFourChannels(r.P[0]))
            return r.Invalid("Encode Format. A format holds at most four channels. ");
        return r.Fail("Error: Invalid values chosen for Encode Format. '" + r.P[0] +
                      "' is not a format ZYNTexToolCLI encodes. Please see -help f for the formats it encodes.\n");
    }
    // When no type is given, the default follows the format's channel widths, as
    // DefaultVariableType decides.
    uint32_t type = DefaultVariableType(format);
    if (r.Count() >= 2) {
        type = ParseVariableType(ToUpperCopy(r.P[1]));
        if (type == NumVarTypes)
            return r.Invalid("Encoded Variable Type. ");
    }
    // Compressed formats skip the width check.
    if (!IsCompressedFormat(format) && !HasValidFloatWidths(format, type))
        return r.Fail(std::string("Error: Floating point channel support is limited, channel sizes supported for ") +
                      (type == SignedFloat ? "Signed Float are only 16 or 32 bits.\n"
                                           : "Unsigned Float are only 10, 11 or 16 bits.\n"));
    uint32_t colourSpace = eLinearRGB;
    if (r.Count() >= 3) {
        const auto found = ColourSpaceNames().find(ToLowerCopy(r.P[2]));
        if (found == ColourSpaceNames().end())
            return r.Invalid("Encoding Colour Space. ");
        colourSpace = found->second;
    }
    // The 64-bit format is split into its high and low 32 bits, followed by the type and the
    // colour space; CheckOutputOptions joins the halves again.
    r.Values().Ints = {int32_t(uint32_t(format >> 32)), int32_t(uint32_t(format)), int32_t(type),
                       int32_t(colourSpace)};
    return true;
}

} // namespace optionrules

uint32_t DefaultVariableType(ZYNTexLibPixelFormat format)
{
    // Compressed formats, and formats whose channels differ in width, get UnsignedByteNorm;
    // otherwise the shared width decides. 16-bit channels give UnsignedShortNorm, 32-bit channels
    // UnsignedIntegerNorm and 8-bit channels UnsignedByteNorm, while a 5-6-5 format falls to byte
    // through the width mismatch.
    if (IsCompressedFormat(format))
        return UnsignedByteNorm;
    const uint32_t width = ChannelWidthAt(format, 0);
    for (uint32_t i = 1; i < GetChannelCount(format); ++i)
        if (ChannelWidthAt(format, i) != width)
            return UnsignedByteNorm;
    return width == 16 ? UnsignedShortNorm : width == 32 ? UnsignedIntegerNorm : UnsignedByteNorm;
}

namespace optionrules {

bool RuleQuality(SRule& r)
{
    r.WarnAbove(1, "Quality");
    if (r.Count() == 0)
        return r.Missing("Quality. ");
    // The lookup uses the upper-cased name, so any case is accepted.
    const auto found = kQualityNames.find(ToUpperCopy(r.P[0]));
    if (found == kQualityNames.end())
        return r.Invalid("Quality. ");
    r.Values().Ints = {found->second};
    return true;
}

bool RuleMaxRange(SRule& r)
{
    r.WarnAbove(2, "Max Range");
    float value = 1.0f;
    // Without a parameter the range is 1.0, and a given one must be at least 1.0; only the first
    // parameter is read.
    if (r.Count() != 0 && !r.Real(0, 1.0f, FLT_MAX, "Max Range. ", value))
        return false;
    r.Values().Floats = {value};
    return true;
}

bool RuleJobs(SRule& r)
{
    // A bare -j stores nothing and leaves Run.JobCount as it was.
    if (r.Count() == 0)
        return true;
    r.WarnAbove(1, "Jobs");
    int64_t count = 0;
    // A count of 0 is accepted; the count goes both into Run.JobCount and, as an int32_t bit
    // pattern, into the option's values.
    if (!r.Integer(0, {0, 0xFFFFFFFF}, "Jobs. ", count))
        return false;
    r.Run.JobCount = uint32_t(count);
    r.Values().Ints = {int32_t(uint32_t(count))};
    return true;
}

// Samples (1 to maxSamples) and dimensions (1 to 16384) of the lighting filters.
bool ReadSamplesAndDimensions(SRule& r, const char* samplesName, const char* dimensionsName, uint32_t maxSamples)
{
    int64_t samples = 0, dimensions = 0;
    // Evaluation short-circuits, so a bad sample count is reported and the dimensions are never
    // read; callers check for two parameters first.
    if (!r.Integer(0, {1, maxSamples}, samplesName, samples) || !r.Integer(1, {1, 16384}, dimensionsName, dimensions))
        return false;
    r.Values().Ints = {int32_t(samples), int32_t(dimensions)};
    return true;
}

bool RuleIBLDiffuse(SRule& r)
{
    if (r.Count() < 2)
        return r.Missing("Diffuse Irradiance. ");
    if (!ReadSamplesAndDimensions(r, "Diffuse Irradiance, invalid number of samples. ",
                                  "Diffuse Irradiance, invalid dimensions. ", kMaxDiffuseIrradianceSamples))
        return false;
    // The surplus warning comes after the checks, so it prints only for an otherwise valid call.
    r.WarnAbove(2, "Diffuse Irradiance");
    r.Run.ImageOperation = true;
    return true;
}

bool RuleIBLSpecular(SRule& r)
{
    if (r.Count() < 2)
        return r.Missing("Prefiltered Specular. ");
    if (!ReadSamplesAndDimensions(r, "Prefiltered Specular, invalid number of samples. ",
                                  "Prefiltered Specular, invalid dimensions. ", kMaxPrefilteredSpecularSamples))
        return false;
    int64_t discard = 0;
    // The third value, the levels to discard from 0 to 13, is always stored, as 0 when not given.
    if (r.Count() >= 3 && !r.Integer(2, {0, 13}, "Prefiltered Specular, invalid levels to discard. ", discard))
        return false;
    r.Values().Ints.push_back(int32_t(discard));
    r.WarnAbove(3, "Prefiltered Specular");
    r.Run.ImageOperation = true;
    return true;
}

bool RuleHelp(SRule& r)
{
    r.WarnAbove(1, "Help");
    // A topic only when exactly one was given; otherwise the whole list.
    if (r.Count() != 1)
        return true;
    const std::string& topic = r.P[0];
    // An empty topic skips the lookup and is stored as it is. The message prefixes a dash only
    // when one is missing, so both "foo" and "-foo" are reported as -foo.
    if (!topic.empty() && r.Parser.FindTopic(topic) < 0)
        return r.Fail("Error: There is no option " + std::string(topic[0] == '-' ? "" : "-") + topic +
                      ". Please see -help for the list of options.\n");
    r.Values().Strings = {topic};
    return true;
}

// The per-colour texts and default for ReadChannelSwap: MissingName is used for the
// missing-parameter error, SourceName for a bad source letter, and OwnChannel is taken when no
// source is given.
struct SChannelOption {
    const char* MissingName;
    const char* SourceName;
    int32_t OwnChannel;
};

bool ReadChannelSwap(SRule& r, const SChannelOption& option)
{
    if (r.Present(eOptArray) || r.Present(eOptCube) || r.Present(eOptEquiToCube))
        return r.Fail("Error: Channel swapping is currently not compatible with texture arrays or cube maps.\n");
    // The option takes up to a file name and a source letter; a third parameter means the name
    // held a comma.
    if (!r.NameNotCut(2, "a file name and a source channel"))
        return false;
    if (r.Count() == 0)
        return r.Missing(option.MissingName);
    r.Values().Strings = {r.P[0]};
    int32_t channel = option.OwnChannel;
    if (r.Count() >= 2) {
        // One letter, checked whole: "alpha" or "rg" is not read as its first letter.
        const char letter = r.P[1].size() == 1 ? ToLowerCopy(r.P[1])[0] : '\0';
        switch (letter) {
        case 'r': channel = eRed; break;
        case 'g': channel = eGreen; break;
        case 'b': channel = eBlue; break;
        case 'a': channel = eAlpha; break;
        case 'l': channel = eLuminance; break;
        case 'i': channel = eIntensity; break;
        case 'x': channel = eChannelX; break;
        // The d and s sources are allowed only for the red option; elsewhere they fall to -1 like
        // unknown letters.
        case 'd': channel = r.Id == eOptRed ? int32_t(eChannelD) : -1; break;
        case 's': channel = r.Id == eOptRed ? int32_t(eChannelS) : -1; break;
        default: channel = -1; break;
        }
        if (channel < 0)
            return r.Invalid(option.SourceName);
    }
    r.Values().Ints = {channel};
    r.Run.ImageOperation = true;
    return true;
}

bool RuleRed(SRule& r) { return ReadChannelSwap(r, {"Red. ", "Red Source Channel. ", eRed}); }
bool RuleGreen(SRule& r)
{
    return ReadChannelSwap(r, {"Green. ", "Green Source Channel. ", eGreen});
}
bool RuleBlue(SRule& r)
{
    return ReadChannelSwap(r, {"Blue. ", "Blue Source Channel. ", eBlue});
}
bool RuleAlpha(SRule& r)
{
    return ReadChannelSwap(r, {"Alpha. ", "Alpha Source Channel. ", eAlpha});
}

bool RuleDiff(SRule& r)
{
    // After the comma check, which allows at most three parameters, ValidateDiffParameters checks
    // them and fills the values.
    return r.NameNotCut(3, "a file name, a mode and a modifier") && ValidateDiffParameters(r.P, r.Log, r.Values());
}

bool RuleOffsetCanvas(SRule& r)
{
    if (r.Present(eOptCentreCanvas))
        return r.Fail("Error: Incompatible canvas offset operations have been specified. " +
                      std::string(kOptionTable[eOptOffsetCanvas].Keyword) + " must be used independently.");
    r.WarnAbove(2, "Offset Canvas");
    if (r.Count() == 0)
        return r.Missing("Offset Canvas. ");
    for (size_t i = 0; i < r.Count() && i < 2; ++i) {
        int64_t value = 0;
        // Offsets are signed, from -kMaxTextureSide to kMaxTextureSide.
        if (!r.Integer(i, {-kMaxTextureSide, kMaxTextureSide, EIntegerBase::Prefixed}, "Offset Canvas. ", value))
            return false;
        r.Values().Ints.push_back(int32_t(value));
    }
    r.Run.ImageOperation = true;
    return true;
}

// Used for options whose parameters need no check here.
bool RuleNothing(SRule&)
{
    return true;
}

bool CheckCombinations(const CCommandLineParser& parser, std::string& log)
{
    // -help skips every check, even the input requirement.
    if (parser.IsPresent(eOptHelp))
        return true;
    // This runs before any rule, so a missing input is reported before any parameter error.
    if (!parser.IsPresent(eOptInput)) {
        log += "Error: An input file must be specified.\n";
        return false;
    }
    if (parser.IsPresent(eOptDiff) && parser.IsPresent(eOptIBLDiffuse)) {
        log += "Error: Specifying '-ibldiffuse' as well as a diff is invalid, please choose one or the other.\n";
        return false;
    }
    if (parser.IsPresent(eOptDiff) && parser.IsPresent(eOptIBLSpecular)) {
        log += "Error: Specifying '-iblspecular' as well as a diff is invalid, please choose one or the other.\n";
        return false;
    }
    return true;
}

} // namespace optionrules

namespace {

// False when -noout, or -diff in mode "none", leaves nothing to save.
bool SavesOutputs(const CCommandLineParser& parser, const SRunOptions& run)
{
    const std::vector<std::string>& diff = run.Values[eOptDiff].Strings;
    // diff[1] is the mode: -diff ref,none gives {"ref", "none"} and saves nothing.
    const bool metricsOnly = parser.IsPresent(eOptDiff) && diff.size() > 1 && diff[1] == "none";
    return !parser.IsPresent(eOptNoOutput) && !metricsOnly;
}

// What the walk's values together decide about the outputs: a picture name
// on -o, and a -f format the output's container can never hold.
bool CheckOutputOptions(const CCommandLineParser& parser, std::string& log, const SRunOptions& run)
{
    // This runs after the walk because it needs the stored values of -o, -diff, -f and -i.
    if (parser.IsPresent(eOptHelp) || !SavesOutputs(parser, run))
        return true;
    const bool legacy = parser.IsPresent(eOptLegacyZYN);
    const std::vector<std::string>& output = run.Values[eOptOutput].Strings;
    // Every output is saved under the name given, -legacyzyn's too, so the
    // name must not ask for another container than the one saved.
    if (!output.empty()) {
        std::string error = CheckOutputName(output[0]);
        // The legacy check runs only if the general one passed, so at most one error is reported.
        if (error.empty() && legacy)
            error = CheckLegacyOutputName(output[0]);
        if (!error.empty()) {
            log += error;
            return false;
        }
    }
    if (!parser.IsPresent(eOptFormat))
        return true;
    const std::vector<int32_t>& f = run.Values[eOptFormat].Ints;
    const std::vector<std::string>& diff = run.Values[eOptDiff].Strings;
    // Strings[0] exists because CheckCombinations required -i and RuleInput refused it when empty;
    // null pointers are passed for an absent -o or -diff.
    const std::string path = MakeBaseOutputName(run.Values[eOptInput].Strings[0], output.empty() ? nullptr : &output[0],
                                                diff.empty() ? nullptr : &diff[0]);
    // Rebuilds the format as f[0] << 32 | f[1], reversing RuleFormat's split, on a 1 by 1 header
    // because no picture exists yet; the colour space f[3] is passed before the type f[2].
    const CZYNTextureHeader target(uint64_t(uint32_t(f[0])) << 32 | uint32_t(f[1]), 1, 1, uint32_t(f[3]),
                                   uint32_t(f[2]));
    const CResult holds = CheckContainerHolds(target, path, legacy, ZYNTexLibHoldsCheck::BeforeEncoding);
    if (!holds.Ok()) {
        log += ContainerRefusalMessage(legacy, holds.Detail());
        return false;
    }
    return true;
}

} // namespace

bool ValidateOptions(const CCommandLineParser& parser, std::string& log, SRunOptions& run)
{
    if (!optionrules::CheckCombinations(parser, log))
        return false;
    // Rules run in parser.Order, and the first false ends the walk, leaving later options
    // unchecked.
    for (const int32_t id : parser.Order) {
        // A fresh SRule for each option binds the shared parser, log and run to that option's id
        // and parameters.
        optionrules::SRule rule{parser, log, run, id, parser.Parameters[id]};
        if (!kOptionTable[id].Validate(rule))
            return false;
    }
    return CheckOutputOptions(parser, log, run);
}

} // namespace zyntexture
