// Parser notes and option validation, run through the program: every message
// with its exact text, the exit status, and no file written on any error.
#include "CLITestSupport.h"
#include "TestFiles.h"
#include "BasisTiny.h"
#include "CaseNames.h"

#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <ImfRgbaFile.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace zyntest;

namespace {

// One run of the program and what it must produce: the arguments, the exact standard output and
// standard error (an empty string means nothing may be printed there) and the exit status. The
// fields are in the order Arguments, Out, Err, Status, which is the order the brace lists below
// use.
struct SCase {
    std::vector<std::string> Arguments;
    std::string Out;
    std::string Err;
    int Status;
};

// Builds the "Insufficient parameters" error. No space is added before "Please", so callers end
// the name with ". ": Missing("Input. ") gives "...specified for Input. Please see -help...".
std::string Missing(const std::string& name)
{
    return "Error: Insufficient parameters specified for " + name + "Please see -help for valid parameters.\n";
}

// Same layout as Missing. Callers may put a whole explaining sentence inside the name, such as
// "Input Colourspace. 'bt709' is none of ... ", and it lands between "for " and "Please".
std::string Invalid(const std::string& name)
{
    return "Error: Invalid values chosen for " + name + "Please see -help for valid parameters.\n";
}

// The parser's note for a dash token that names no option. It quotes the token as typed and says
// it was ignored.
std::string InvalidToken(const std::string& token)
{
    return "Invalid token found: \"" + token + "\" (Ignored)\n";
}

// The warning for surplus comma-separated values, with the double space after "for" and the
// trailing blank line kept exactly. The cases pass it as the expected standard output, not
// standard error.
std::string Surplus(const std::string& label)
{
    return "Warning: More parameters specified than required for  " + label +
           ", additional parameters ignored.  Please see -help for valid parameters.\n\n";
}

// Expected whenever -cube runs with the single input missing.png, or with any input count the cube
// check refuses, because a cube map needs every face named as its own file.
const std::string kCubeCount = "Error: ZYNTexTool needs all file names to be explicitly specified for a cube map.\n";

const std::string kLoadError =
    "Error: Unable to load file missing.png - cannot open: No such file or directory.\n";

// Arguments after "-i missing.png".
SCase Fails(std::vector<std::string> arguments, std::string err, std::string out = "")
{
    // Every case built here gets "-i missing.png" in front, so the input check is satisfied and
    // only the options under test can fail first.
    arguments.insert(arguments.begin(), {"-i", "missing.png"});
    // The order is arguments, out, err, status, while this function takes err before out. The
    // status is 1 because even a fully valid line fails at loading.
    return {arguments, out, err, 1};
}

// Passes validation, so the run reaches loading and fails there.
SCase Passes(std::vector<std::string> arguments, std::string out = "")
{
    // A line that validates still exits with 1 and the load error. Getting that exact error, and
    // nothing else on standard error, is what shows no option was refused.
    return Fails(std::move(arguments), kLoadError, std::move(out));
}

// Cases grouped by rule. The first few are the checks made before the options are walked, then the
// parser notes, then each option's rule.
std::vector<SCase> ValidationCases()
{
    // The signed-float message, expected when the channel size parsed from the format is neither
    // 16 nor 32 bits, as in r8g8b8a8,SF or r11g11b10,sf.
    const std::string floatSF = "Error: Floating point channel support is limited, channel sizes supported for "
                                "Signed Float are only 16 or 32 bits.\n";
    // The unsigned-float counterpart for sizes other than 10, 11 or 16, as in r8g8b8,uf.
    const std::string floatUF = "Error: Floating point channel support is limited, channel sizes supported for "
                                "Unsigned Float are only 10, 11 or 16 bits.\n";
    // Expected when a channel source option such as -red is combined with -array or a cube map.
    const std::string swapError =
        "Error: Channel swapping is currently not compatible with texture arrays or cube maps.\n";
    // Expected for -o with a picture name. The extension is matched without regard to case
    // (Out.JPG, out.PSB) but as a whole, so out.psbx passes.
    const auto pictureOutput = [](const std::string& name) {
        return "Error: -o writes texture containers (zyn, ktx, ktx2, astc, dds, h or basis), not pictures such as '" +
               name + "'. To save a picture, use -d with a png, jpg, jpeg, bmp, tga or hdr name.\n";
    };
    // Expected for -d with a name lacking a writable picture extension, including no extension at
    // all and device paths such as /dev/full.
    const auto surfaceName = [](const std::string& name) {
        return "Error: -d writes png, jpg, jpeg, bmp, tga or hdr images, and '" + name +
               "' has none of these extensions.\n";
    };
    // A name that is no format -f encodes: the message points to the list.
    const auto unknownFormat = [](const std::string& name) {
        // Expected when -f names something the tool cannot encode: an unknown name, an empty one,
        // or a format that has a display name but no encoder.
        return "Error: Invalid values chosen for Encode Format. '" + name +
               "' is not a format ZYNTexToolCLI encodes. Please see -help f for the formats it encodes.\n";
    };
    // Expected when -legacyzyn meets an -o name whose extension is another container's. The
    // extension is quoted as given, case kept (ktx2 from x.KTX2, h from legacy.H).
    const auto legacyOutput = [](const std::string& name, const std::string& extension) {
        return "Error: -legacyzyn saves the legacy ZYN container, and -o " + name + " names a ." + extension +
               " file. Give -o a .zyn name to save legacy ZYN, or leave out -legacyzyn to save " + name + ".\n";
    };
    // Expected when a single-name option's value was split by commas. The parts text counts the
    // pieces, empty ones included: "out.ktx," and ",out.ktx" are each "comma into 2", and
    // "a,b,c.ktx" is "commas into 3".
    const auto cutName = [](const std::string& option, const std::string& takes, const std::string& value,
                             const std::string& parts) {
        return "Error: -" + option + " takes " + takes + ", and '" + value + "' splits at its " + parts +
               " parameters: a file name cannot hold a comma.\n";
    };
    // A warning printed on standard output when -diff names a mode it does not know, including an
    // empty mode as in "b.png,,0.5". The run continues in colour mode.
    const std::string diffMode = "Warning: Invalid mode selected for Diff. Defaulting to colour mode. Please see "
                                 "-help for valid parameters.\n\n";
    // The first case is built by hand because it has no -i, and its error is the missing-input
    // check. Later hand-built cases are the ones whose -i is the thing under test.
    return {
        // Checks before the walk.
        {{"-o", "x.zyn"}, "", "Error: An input file must be specified.\n", 1},
        Fails({"-diff", "b.png", "-ibldiffuse", "1,1"},
              "Error: Specifying '-ibldiffuse' as well as a diff is invalid, please choose one or the other.\n"),
        Fails({"-iblspecular", "1,1", "-diff", "b.png"},
              "Error: Specifying '-iblspecular' as well as a diff is invalid, please choose one or the other.\n"),
        // Parser notes reach standard error before the run's own messages.
        {{"-i", "missing.png", "-i", "b.png"}, "",
         "Duplicate token found: \"-i\" (Ignored)\n-> With parameters: \"b.png\"\n" + kLoadError, 1},
        Fails({"-p", "extra"}, "Argument \"-p\" does not have parameters, but found \"extra\" (Ignored)\n" + kLoadError),
        Fails({"-r", "256,256", "128"}, "Orphaned parameters found: \"128\" (Ignored)\n" + kLoadError),
        // Tokens that begin with a dash: DashTokenCases.
        Fails({"-p", "-5"}, InvalidToken("-5") + kLoadError),
        Fails({"-zz", "-5"}, InvalidToken("-zz") + InvalidToken("-5") + kLoadError),
        Fails({"-I", "in.png"}, InvalidToken("-I") + "-> With parameters: \"in.png\"\n" + kLoadError),
        // The rules, in table order.
        {{"-i"}, "", Missing("Input. "), 1},
        Fails({"-ics"}, Missing("Input Colourspace. ")),
        Fails({"-ics", "bt709"},
              Invalid("Input Colourspace. 'bt709' is none of the valid colour spaces, 'lRGB' and 'sRGB'. ")),
        Fails({"-ics", "Bogus"},
              Invalid("Input Colourspace. 'Bogus' is none of the valid colour spaces, 'lRGB' and 'sRGB'. ")),
        Passes({"-ics", "LRGB"}),
        Passes({"-ics", "SRGB,extra"}),
        Fails({"-o"}, Missing("Output. ")),
        // A comma splits a value, so an option that takes one file name and
        // gets more was given a name with a comma: refused, never cut.
        Fails({"-o", "a.ktx,b"}, cutName("o", "one file name", "a.ktx,b", "comma into 2")),
        Fails({"-o", "notes,v2.ktx2", "-noout"}, cutName("o", "one file name", "notes,v2.ktx2", "comma into 2")),
        Fails({"-o", "a,b,c.ktx"}, cutName("o", "one file name", "a,b,c.ktx", "commas into 3")),
        Fails({"-o", "out.ktx,"}, cutName("o", "one file name", "out.ktx,", "comma into 2")),
        Fails({"-o", ",out.ktx"}, cutName("o", "one file name", ",out.ktx", "comma into 2")),
        Passes({"-o", "out.ktx"}),
        Fails({"-d", "a.png,b"}, cutName("d", "one file name", "a.png,b", "comma into 2")),
        Fails({"-d", "shot.png,v2.png"}, cutName("d", "one file name", "shot.png,v2.png", "comma into 2")),
        Passes({"-d", "shot.png"}),
        // -o writes containers and -d pictures; each refuses the other's names.
        Fails({"-o", "out.png"}, pictureOutput("out.png")),
        Fails({"-o", "dir/Out.JPG"}, pictureOutput("dir/Out.JPG")),
        Fails({"-o", "out.tga"}, pictureOutput("out.tga")),
        Fails({"-o", "out.bmp"}, pictureOutput("out.bmp")),
        Fails({"-o", "out.hdr"}, pictureOutput("out.hdr")),
        Fails({"-o", "out.exr"}, pictureOutput("out.exr")),
        Fails({"-o", "out.PSB"}, pictureOutput("out.PSB")),
        Passes({"-o", "out.psbx"}),
        // -legacyzyn saves under the -o name as given: a picture's name is
        // refused as without it, and so is another container's.
        Fails({"-o", "out.png", "-legacyzyn"}, pictureOutput("out.png")),
        Fails({"-o", "x.ktx", "-legacyzyn"}, legacyOutput("x.ktx", "ktx")),
        Fails({"-legacyzyn", "-o", "dir/legacy.H"}, legacyOutput("dir/legacy.H", "h")),
        Fails({"-o", "x.KTX2", "-legacyzyn"}, legacyOutput("x.KTX2", "ktx2")),
        Fails({"-o", "x.dds", "-legacyzyn"}, legacyOutput("x.dds", "dds")),
        Fails({"-o", "x.astc", "-legacyzyn"}, legacyOutput("x.astc", "astc")),
        Fails({"-o", "x.basis", "-legacyzyn"}, legacyOutput("x.basis", "basis")),
        Passes({"-o", "x.ZYN", "-legacyzyn"}),
        Passes({"-o", "out.bin", "-legacyzyn"}),
        Passes({"-o", "out", "-legacyzyn"}),
        Passes({"-o", "x.ktx.zyn", "-legacyzyn"}),
        Passes({"-o", "x.ktx", "-legacyzyn", "-noout"}),
        Passes({"-legacyzyn"}),
        // Refused only where a ZYN container would be saved under the name.
        Passes({"-o", "out.png", "-noout"}),
        Passes({"-o", "out.png", "-diff", "b.png,none"}),
        Fails({"-o", "out.png", "-diff", "b.png,blend"}, pictureOutput("out.png")),
        Passes({"-o", "out.xyz"}),
        Passes({"-o", "out.KTX2"}),
        Fails({"-d", "noext"}, surfaceName("noext")),
        Fails({"-d", "out.xyz"}, surfaceName("out.xyz")),
        Fails({"-d", "out.exr"}, surfaceName("out.exr")), // EXR is read, never written
        Fails({"-d", "out.ktx"}, surfaceName("out.ktx")),
        Fails({"-d", "/dev/full"}, surfaceName("/dev/full")),
        Passes({"-d", "OUT.Jpeg"}),
        Fails({"-cube", "-equi2cube"}, "Error: The 'cube' and 'equi2cube' options cannot be used together.\n"),
        Fails({"-cube", "+X,-X,Y,-Y,Z,-Z"}, kCubeCount),
        Fails({"-cube", "z,-z,+y,-Y,x,-x"}, kCubeCount),
        Fails({"-cube", "W,-X,Y,-Y,Z,-Z"}, Invalid("Cube Face. ")),
        Fails({"-cube", "X,Y"}, Invalid("Cube Faces. ")),
        Fails({"-cube", "X,-X,Y,-Y,Z,-Z"}, kCubeCount),
        Fails({"-cube", "x,x,x,x,x,x"}, Invalid("Cube Face. +X is named twice; each face must be named once. ")),
        Fails({"-cube", "X,-X,Y,-Y,Z,-Y"}, Invalid("Cube Face. -Y is named twice; each face must be named once. ")),
        Fails({"-cube", "+X,-X,Y,-Y,X,-Z"}, Invalid("Cube Face. +X is named twice; each face must be named once. ")),
        Fails({"-equi2cube", "box"}, Invalid("Equi 2 Cube. ")),
        Passes({"-equi2cube", "CUBIC,x"}, Surplus("Equi 2 Cube")),
        Fails({"-pad", "6"}, Invalid("Padding Amount. ")),
        Fails({"-pad", "3"}, Invalid("Padding Amount. ")),
        Fails({"-pad"}, Missing("Padding Amount. ")),
        Passes({"-pad", "8,1"}),
        Fails({"-r", "256,256", "-square"},
              "Error: Incompatible resize operations have been specified. r must be used independently, only "
              "square and pot can be used together.\n"),
        Fails({"-r", "5,-1"}, Invalid("Resize. ")),
        // Sizes up to the documented 8192; a number beyond int32 saturates and is refused too.
        Passes({"-r", "8192,8192"}),
        Fails({"-r", "8193,8193"}, Invalid("Resize. ")),
        Fails({"-rcanvas", "8193,16"}, Invalid("Resize Canvas. ")),
        Fails({"-rcanvas", "99999999999999999999,1"}, Invalid("Resize Canvas. ")),
        Passes({"-offsetcanvas", "0x2000,8192"}),
        Fails({"-offsetcanvas", "0,0x2001"}, Invalid("Offset Canvas. ")),
        Fails({"-r", "abc,def,1"}, Invalid("Resize. "), Surplus("Resize")),
        Fails({"-square", "x"}, Invalid("Square Resize. ")),
        Fails({"-square", ""}, Invalid("Square Resize. ")),
        Fails({"-pot", "*"}, Invalid("Powere of Two Resize. ")),
        Passes({"-square", "-", "-pot", "+"}),
        Fails({"-rfilter"}, Missing("Resize Filter. ")),
        Fails({"-rfilter", "box"}, Invalid("Resize Filter. ")),
        Fails({"-rotate", "z"}, Missing("Rotate. ")),
        Fails({"-rotate", "w,+"}, Invalid("Rotate Axis. ")),
        Fails({"-rotate", "z,*"}, Invalid("Rotate Direction. ")),
        Passes({"-rotate", "Z,-"}),
        Fails({"-flip"}, Missing("Flip. ")),
        Fails({"-flip", "w,flag,3"}, Invalid("Flip Axis. "), Surplus("Flip")),
        Fails({"-flip", "x,FLAG"}, Invalid("Flip Set Flag. ")),
        Passes({"-flip", "y,flag"}),
        Fails({"-b", "1,-2"}, Invalid("Border. ")),
        Passes({"-b"}),
        Fails({"-n", "0"}, Invalid("Normal Map Scale. ")),
        Fails({"-n", "abc"}, Invalid("Normal Map Scale. ")),
        Fails({"-n", "nan"}, Invalid("Normal Map Scale. ")),
        Fails({"-n", "1,xxy"}, Invalid("Normal Map Channel Order. ")),
        Fails({"-n", "1,xyw"}, Invalid("Normal Map Channel Order. ")),
        Passes({"-n", "2,ZYX"}),
        Fails({"-n", "1,"}, Invalid("Normal Map Channel Order. The order names no channel. ")),
        Fails({"-m", "abc"}, Invalid("Number of MIP-Maps. ")),
        Passes({"-m"}),
        Passes({"-m", "0"}),
        Fails({"-mfilter"},
              "Error: Insufficient parameters specified for MIP Map Filter, please check -help for valid parameters.\n"),
        Fails({"-mfilter", "box"}, "Error: Invalid MIP-Map Filter chosen. Please see -help for more info.\n"),
        Fails({"-f"}, Missing("Encode Format. ")),
        Fails({"-f", "nonsense"}, unknownFormat("nonsense")),
        Fails({"-f", "r0"}, unknownFormat("r0")),
        Fails({"-f", ""}, unknownFormat("")),
        // BC6H and BC7 have display names, but the tool encodes neither.
        Fails({"-f", "BC7"}, unknownFormat("BC7")),
        Fails({"-f", "bc6h"}, unknownFormat("bc6h")),
        Passes({"-f", "bc5"}),
        Fails({"-f", "r8g8b8a8,XX"}, Invalid("Encoded Variable Type. ")),
        Fails({"-f", "r8g8b8a8,SF"}, floatSF),
        Fails({"-f", "r11g11b10,sf"}, floatSF),
        Fails({"-f", "r8g8b8,uf"}, floatUF),
        Fails({"-f", "r8g8b8a8,UBN,linear"}, Invalid("Encoding Colour Space. ")),
        Fails({"-f", "a,b,c,d"}, unknownFormat("a"), Surplus("Encode")),
        Fails({"-f", "r8g8b8a8x8"}, Invalid("Encode Format. A format holds at most four channels. ")),
        Fails({"-f", "r8g8b8a8r8g8b8a8"}, Invalid("Encode Format. A format holds at most four channels. ")),
        Fails({"-f", "r8g8b8a8!"}, unknownFormat("r8g8b8a8!")),
        // The format and the container decide it before anything is loaded.
        Fails({"-f", "BC1", "-o", "x.basis"},
              "Error: Unable to save texture as requested format, please check the format being used is supported. "
              "Reason: BASIS files cannot hold BC1; ZYN, KTX 1.1, KTX 2.0 or DDS files can.\n"),
        Fails({"-o", "x.dds", "-f", "ASTC_6x6,SF"},
              "Error: Unable to save texture as requested format, please check the format being used is supported. "
              "Reason: DDS files cannot hold ASTC 6x6; ZYN, KTX 1.1, KTX 2.0 or ASTC files can.\n"),
        Passes({"-f", "BC1", "-o", "x.basis", "-noout"}),
        Passes({"-f", "r16g16b16a16,SF"}),
        Passes({"-f", "r11g11b10,UF"}),
        Passes({"-f", "ETC2_RGB,SF"}),
        Passes({"-f", "ASTC_4x4,UBN,BT709"}),
        Fails({"-q"}, Missing("Quality. ")),
        Fails({"-q", "best"}, Invalid("Quality. ")),
        Passes({"-q", "astcfast"}),
        Fails({"-q", "bad", "-f", "nonsense"}, Invalid("Quality. ")),
        Fails({"-f", "nonsense", "-q", "bad"}, unknownFormat("nonsense")),
        Fails({"-maxrange", "0.5"}, Invalid("Max Range. ")),
        Fails({"-maxrange", "nan"}, Invalid("Max Range. ")),
        Fails({"-maxrange", "x"}, Invalid("Max Range. ")),
        Passes({"-maxrange"}),
        Passes({"-maxrange", "1,2,3"}, Surplus("Max Range")),
        Fails({"-j", "x"}, Invalid("Jobs. ")),
        Passes({"-j", "0"}),
        Fails({"-ibldiffuse", "64"}, Missing("Diffuse Irradiance. ")),
        Fails({"-ibldiffuse", "0,8"}, Invalid("Diffuse Irradiance, invalid number of samples. ")),
        // The hemisphere table grows with the samples: its size is bounded.
        Fails({"-ibldiffuse", "65537,8"}, Invalid("Diffuse Irradiance, invalid number of samples. ")),
        Fails({"-ibldiffuse", "16000000,8"}, Invalid("Diffuse Irradiance, invalid number of samples. ")),
        Passes({"-ibldiffuse", "65536,8"}),
        Fails({"-ibldiffuse", "64,0"}, Invalid("Diffuse Irradiance, invalid dimensions. ")),
        Fails({"-ibldiffuse", "64,16385,1"}, Invalid("Diffuse Irradiance, invalid dimensions. ")),
        Passes({"-ibldiffuse", "64,16384,1"}, Surplus("Diffuse Irradiance")),
        Fails({"-iblspecular", "64,256,14"}, Invalid("Prefiltered Specular, invalid levels to discard. ")),
        Fails({"-iblspecular", "64,256,-1"}, Invalid("Prefiltered Specular, invalid levels to discard. ")),
        Fails({"-iblspecular", "x,256"}, Invalid("Prefiltered Specular, invalid number of samples. ")),
        Passes({"-iblspecular", "64,256,13"}),
        Fails({"-iblspecular", "65537,8"}, Invalid("Prefiltered Specular, invalid number of samples. ")),
        Fails({"-iblspecular", "16000000,8"}, Invalid("Prefiltered Specular, invalid number of samples. ")),
        Passes({"-iblspecular", "65536,8"}),
        Fails({"-red", "m.png", "-array"}, swapError),
        Fails({"-red"}, Missing("Red. ")),
        Fails({"-green", "m.png,d"}, Invalid("Green Source Channel. ")),
        Fails({"-alpha", "m.png,"}, Invalid("Alpha Source Channel. ")),
        Fails({"-blue", "m.png,g,x"},
              cutName("blue", "a file name and a source channel", "m.png,g,x", "commas into 3")),
        Fails({"-red", "m,2.png,g"}, cutName("red", "a file name and a source channel", "m,2.png,g", "commas into 3")),
        Passes({"-green", "m.png,g"}),
        Passes({"-red", "mask.png,d"}),
        Fails({"-diff"}, Missing("Diff. ")),
        Fails({"-diff", "b.png,colour,abc"}, Invalid("Diff mode modifier. ")),
        Passes({"-diff", "b.png,foo"}, diffMode),
        Passes({"-diff", "b.png,,0.5"}, diffMode),
        Fails({"-diff", "a,b,c,d"},
              cutName("diff", "a file name, a mode and a modifier", "a,b,c,d", "commas into 4")),
        Fails({"-diff", "a,b.png,blend,1"},
              cutName("diff", "a file name, a mode and a modifier", "a,b.png,blend,1", "commas into 4")),
        Passes({"-diff", "b.png,blend,1"}),
        Fails({"-rcanvas", "1,1", "-potcanvas"},
              "Error: Incompatible resize canvas operations have been specified. rcanvas must be used "
              "independently, only squarecanvas and potcanvas can be used together.\n"),
        Fails({"-squarecanvas", "?"}, Invalid("Square Resize Canvas. ")),
        Fails({"-potcanvas", "?"}, Invalid("Power of Two Resize Canvas. ")),
        Fails({"-offsetcanvas", "1,2", "-centrecanvas"},
              "Error: Incompatible canvas offset operations have been specified. offsetcanvas must be used "
              "independently.\n"),
        Passes({"-offsetcanvas", "0x10,010"}),
        // -shh never hides the messages of a failed run.
        Fails({"-shh", "-zz"}, InvalidToken("-zz") + kLoadError),
    };
}

// Every option that takes numbers: the whole token must be a number of the
// option's kind, inside its range, and a required number must be given.
std::vector<SCase> NumberCases()
{
    // Shared reason texts, held once because several cases below expect each of them.
    const std::string samples = "Diffuse Irradiance, invalid number of samples. ";
    const std::string dimensions = "Diffuse Irradiance, invalid dimensions. ";
    // -iblspecular has its own dimensions reason, while its samples and discard reasons differ
    // from -ibldiffuse's only in the label.
    const std::string specularDimensions = "Prefiltered Specular, invalid dimensions. ";
    const std::string discard = "Prefiltered Specular, invalid levels to discard. ";
    // For each numeric option, these cases try a negative number, trailing characters,
    // out-of-range values and a missing value, then one line that passes.
    return {
        Fails({"-pad", "-4"}, Invalid("Padding Amount. ")),
        Fails({"-pad", "4x"}, Invalid("Padding Amount. ")),
        Fails({"-pad", "16"}, Invalid("Padding Amount. ")),
        Passes({"-pad", "4"}),
        Fails({"-r", "-1,-1"}, Invalid("Resize. ")),
        Fails({"-r", "1e3,5"}, Invalid("Resize. ")),
        Fails({"-r", "1.9,2"}, Invalid("Resize. ")),
        Fails({"-r", ",5"}, Invalid("Resize. ")),
        Fails({"-r", "0,0"}, Invalid("Resize. ")),
        Fails({"-r", "16,8193"}, Invalid("Resize. ")),
        Fails({"-r"}, Missing("Resize. ")),
        Passes({"-r", "512"}),
        Fails({"-rcanvas", "-5,5"}, Invalid("Resize Canvas. ")),
        Fails({"-rcanvas", "5,5px"}, Invalid("Resize Canvas. ")),
        Fails({"-rcanvas", "0,5"}, Invalid("Resize Canvas. ")),
        Fails({"-rcanvas"}, Missing("Resize Canvas. ")),
        Passes({"-rcanvas", "8192,1"}),
        Fails({"-b", "-1"}, Invalid("Border. ")),
        Fails({"-b", "2x"}, Invalid("Border. ")),
        Fails({"-b", "4,8193"}, Invalid("Border. ")),
        Passes({"-b", "8192,0"}),
        Fails({"-n", "-1"}, Invalid("Normal Map Scale. ")),
        Fails({"-n", "2x"}, Invalid("Normal Map Scale. ")),
        Fails({"-n", "inf"}, Invalid("Normal Map Scale. ")),
        Passes({"-n", "0.5"}),
        Passes({"-n"}),
        Fails({"-m", "-1"}, Invalid("Number of MIP-Maps. ")),
        Fails({"-m", "3x"}, Invalid("Number of MIP-Maps. ")),
        Fails({"-m", "4294967296"}, Invalid("Number of MIP-Maps. ")),
        Passes({"-m", "4294967295"}),
        Fails({"-maxrange", "-2"}, Invalid("Max Range. ")),
        Fails({"-maxrange", "8x"}, Invalid("Max Range. ")),
        Fails({"-maxrange", "inf"}, Invalid("Max Range. ")),
        Passes({"-maxrange", "8"}),
        Fails({"-j", "-1"}, Invalid("Jobs. ")),
        Fails({"-j", "2x"}, Invalid("Jobs. ")),
        Fails({"-j", "4294967296"}, Invalid("Jobs. ")),
        Passes({"-j"}),
        Fails({"-ibldiffuse", "-64,8"}, Invalid(samples)),
        Fails({"-ibldiffuse", "64x,8"}, Invalid(samples)),
        Fails({"-ibldiffuse", "64,8x"}, Invalid(dimensions)),
        Fails({"-ibldiffuse", "64,-8"}, Invalid(dimensions)),
        Fails({"-iblspecular", "64,8.5"}, Invalid(specularDimensions)),
        Fails({"-iblspecular", "64,8,1.5"}, Invalid(discard)),
        Fails({"-iblspecular", "64,8,-1"}, Invalid(discard)),
        Fails({"-iblspecular"}, Missing("Prefiltered Specular. ")),
        Passes({"-offsetcanvas", "-10,5"}),
        Passes({"-offsetcanvas", "-8192,0x2000"}),
        Passes({"-offsetcanvas", "-0x10,010"}),
        Fails({"-offsetcanvas", "-99999,5"}, Invalid("Offset Canvas. ")),
        Fails({"-offsetcanvas", "5,5px"}, Invalid("Offset Canvas. ")),
        Fails({"-offsetcanvas", "08,1"}, Invalid("Offset Canvas. ")),
        Fails({"-offsetcanvas"}, Missing("Offset Canvas. ")),
        Fails({"-offsetcanvas", "-rcanvas", "4,4"}, Missing("Offset Canvas. ")),
        Passes({"-diff", "b.png,colour,-2"}),
        Fails({"-diff", "b.png,colour,0.5x"}, Invalid("Diff mode modifier. ")),
        Fails({"-diff", "b.png,blend,nan"}, Invalid("Diff mode modifier. ")),
    };
}

// Right after an option that takes a parameter, a token that begins with a
// dash and names no option is that parameter only where the option's value
// can begin with a dash: a negative number, a face list such as -Z,+Z,...,
// a sign, a help topic. Anywhere else it is a mistyped option, named and
// ignored, and the option goes without its value. Each line is shown from
// both sides where it has two.
std::vector<SCase> DashTokenCases()
{
    // Each pair sets a dash token that is read as the option's value beside one that is rejected
    // as a mistyped option. When the token is rejected, the option is then checked with no value,
    // which gives either its Missing error or, where the value is optional, just the load error.
    return {
        // An option whose value is optional and never begins with a dash.
        Fails({"-dither", "-shhh"}, InvalidToken("-shhh") + kLoadError),
        Passes({"-dither", "1"}),
        Fails({"-m", "-shhh"}, InvalidToken("-shhh") + kLoadError),
        Fails({"-maxrange", "-x"}, InvalidToken("-x") + kLoadError),
        Fails({"-j", "-x"}, InvalidToken("-x") + kLoadError),
        // Numbers: '-' and a digit, or "-." and a digit, is the value, which
        // the option's rule then checks.
        Fails({"-r", "-5"}, Invalid("Resize. ")),
        Fails({"-r", "-x"}, InvalidToken("-x") + Missing("Resize. ")),
        Passes({"-offsetcanvas", "-5,3"}),
        Fails({"-offsetcanvas", "-a,3"}, InvalidToken("-a,3") + Missing("Offset Canvas. ")),
        Fails({"-n", "-.5"}, Invalid("Normal Map Scale. ")),
        Fails({"-n", "-.x"}, InvalidToken("-.x") + kLoadError),
        Fails({"-n", "-."}, InvalidToken("-.") + kLoadError),
        Fails({"-pad", "-4"}, Invalid("Padding Amount. ")),
        Fails({"-ibldiffuse", "-64,8"}, Invalid("Diffuse Irradiance, invalid number of samples. ")),
        Fails({"-ibldiffuse", "-s,8"}, InvalidToken("-s,8") + Missing("Diffuse Irradiance. ")),
        // Face lists: -X, -Y or -Z (either case) alone or before a comma.
        Fails({"-cube", "-Z,+Z,-Y,+Y,-X,+X"}, kCubeCount),
        Fails({"-cube", "-x,+x,-y,+y,-z,+z"}, kCubeCount),
        Fails({"-cube", "-z"}, Invalid("Cube Faces. ")),
        Fails({"-cube", "-Zz,+Z,-Y,+Y,-X,+X"}, InvalidToken("-Zz,+Z,-Y,+Y,-X,+X") + kCubeCount),
        Fails({"-cube", "-shhh"}, InvalidToken("-shhh") + kCubeCount),
        // Paths and names never begin with a dash: a path that does is written ./-name.
        Fails({"-o", "-outt"}, InvalidToken("-outt") + Missing("Output. ")),
        Passes({"-o", "./-outt"}),
        Fails({"-d", "-copy.png"}, InvalidToken("-copy.png") + kLoadError),
        Passes({"-d", "./-copy.png"}),
        {{"-i", "-in.png"}, "", InvalidToken("-in.png") + Missing("Input. "), 1},
        Fails({"-diff", "-b.png"}, InvalidToken("-b.png") + Missing("Diff. ")),
        Fails({"-alpha", "-m.png"}, InvalidToken("-m.png") + Missing("Alpha. ")),
        Fails({"-rfilter", "-zz"}, InvalidToken("-zz") + Missing("Resize Filter. ")),
        Fails({"-rotate", "-z,+"}, InvalidToken("-z,+") + Missing("Rotate. ")),
        Fails({"-f", "-r8"}, InvalidToken("-r8") + Missing("Encode Format. ")),
        Fails({"-q", "-x"}, InvalidToken("-x") + Missing("Quality. ")),
        // A keyword after an option is the next option.
        Fails({"-o", "-d"}, Missing("Output. ")),
        // Signs: only "+" and "-" themselves, checked whole, so "-x" is refused
        // rather than read as '-'.
        Passes({"-square", "-"}),
        Fails({"-square", "-x"}, Invalid("Square Resize. ")),
        Fails({"-square", "+x"}, Invalid("Square Resize. ")),
        Passes({"-pot", "+"}),
        Fails({"-pot", "-z"}, Invalid("Powere of Two Resize. ")),
        Fails({"-squarecanvas", "--"}, Invalid("Square Resize Canvas. ")),
        Fails({"-potcanvas", "-shhh"}, Invalid("Power of Two Resize Canvas. ")),
        Fails({"-rotate", "z,+x"}, Invalid("Rotate Direction. ")),
        Fails({"-rotate", "z,--"}, Invalid("Rotate Direction. ")),
        // A source channel is one letter, checked whole.
        Passes({"-alpha", "m.png,A"}),
        Fails({"-alpha", "m.png,alpha"}, Invalid("Alpha Source Channel. ")),
        Fails({"-red", "m.png,dx"}, Invalid("Red Source Channel. ")),
        // Help topics may name an option with its dash; one that names none is an error.
        {{"-help", "dither"}, "Dither: Dither the texture before transcoding to avoid banding artifacts.\nUsage: -dither \n",
         "", 0},
        {{"-help", "-xyz"}, "", "Error: There is no option -xyz. Please see -help for the list of options.\n", 1},
        {{"-help", "xyz"}, "", "Error: There is no option -xyz. Please see -help for the list of options.\n", 1},
    };
}

// One value-parameterised fixture shared by the three case lists instantiated below.
class Validation : public ::testing::TestWithParam<SCase> {};

// Runs one case and compares status, both streams and the directory contents exactly. Any extra
// message, a reordered note or a stray file fails the case.
TEST_P(Validation, ReportsExactlyAndWritesNothing)
{
    const SCase& c = GetParam();
    // A new empty directory per case, so the final listing sees only what this run created.
    const std::string dir = MakeTestDirectory();
    // No address-space or stack limit, so a failure here reflects the parser's result and not a
    // resource cap.
    const SRunResult r = RunCLI(c.Arguments, dir);
    // The argument line is joined with spaces only to label failures, so a failing case shows
    // which command line it ran.
    std::string line;
    for (const std::string& a : c.Arguments)
        line += a + " ";
    EXPECT_EQ(r.Status, c.Status) << line;
    EXPECT_EQ(r.Out, c.Out) << line;
    EXPECT_EQ(r.Err, c.Err) << line;
    // Checked for passing lines too: they stop at loading, so neither -o nor -d may have created a
    // file before the input was read.
    EXPECT_TRUE(ListFiles(dir).empty()) << line;
}

// All three suites share the test body above. CaseNameFrom is given each case's Arguments member
// to name the generated cases.
INSTANTIATE_TEST_SUITE_P(Cases, Validation, ::testing::ValuesIn(ValidationCases()), CaseNameFrom(&SCase::Arguments));
INSTANTIATE_TEST_SUITE_P(Numbers, Validation, ::testing::ValuesIn(NumberCases()), CaseNameFrom(&SCase::Arguments));
INSTANTIATE_TEST_SUITE_P(DashTokens, Validation, ::testing::ValuesIn(DashTokenCases()),
                         CaseNameFrom(&SCase::Arguments));

// Inputs that cannot be used end the run with the cause in the load error.
TEST(Loading, UnusableInputsFailWithTheLoadError)
{
    const std::string dir = MakeTestDirectory();
    // Text content under a .png name, so the refusal depends on the file's bytes and not its
    // extension. The expected cause lists every picture format the reader tried.
    WriteTextFile(dir + "/notes.png", "this is not an image");
    // A zero-byte container file gives its own "empty file" cause rather than a header error.
    WriteTextFile(dir + "/empty.zyn", "");
    // A directory with a picture extension. It is reported as "not a file", as is the character
    // device /dev/zero below.
    std::filesystem::create_directories(dir + "/folder.png");
    const std::pair<const char*, const char*> cases[] = {
        {"notes.png", "invalid file: not a PNG, JPEG, BMP, GIF, PSD, PIC, PNM, Radiance HDR or TGA image"},
        {"empty.zyn", "invalid file: empty file"},
        {"folder.png", "not a file"},
        {"/dev/zero", "not a file"},
        {"nothere.dds", "cannot open: No such file or directory"},
    };
    for (const auto& [name, cause] : cases) {
        // out.zyn is a valid container name, so the run can only fail at loading. The check after
        // it confirms no partial output was left.
        const SRunResult r = RunCLI({"-i", name, "-o", "out.zyn"}, dir);
        EXPECT_EQ(r.Status, 1) << name;
        EXPECT_EQ(r.Err, std::string("Error: Unable to load file ") + name + " - " + cause + ".\n");
        EXPECT_FALSE(FileExists(dir + "/out.zyn"));
    }
}

// Every reader says why it refuses a file: a copy cut short is "truncated", a
// header whose sizes no file could hold is "too large". Each input is a valid
// file written for the case, then cut or patched.
namespace {

// Writes value little-endian into four existing bytes: 0x01020304 at offset 0 becomes 04 03 02 01.
// The string must already hold offset + 4 bytes, because operator[] does not grow it.
void StoreU32At(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (8 * i));
}

// The big-endian form, used for PNG's IHDR fields: 10000 (0x2710) becomes 00 00 27 10.
void StoreU32BigEndianAt(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (24 - 8 * i));
}

// A valid file of the named container: 8 x 8 texels.
std::string ValidFile(const std::string& dir, const std::string& extension)
{
    using namespace zyntexture;
    // The file is written inside the test directory as valid.<extension> and then read back as
    // bytes. For basis no file is written at all.
    const std::string path = dir + "/valid." + extension;
    // An 8 x 8 RGBA picture from the fixture writer.
    if (extension == "png") {
        WritePNG(path, 8, 8, 4);
        return ReadFileText(path);
    }
    if (extension == "exr") {
        // 64 identical half-float pixels, one per texel of the 8 x 8 image.
        std::vector<Imf::Rgba> pixels(64, Imf::Rgba(0.5f, 0.25f, 0.125f, 1.0f));
        {
            Imf::RgbaOutputFile file(path.c_str(), 8, 8, Imf::WRITE_RGBA);
            // Strides are counted in pixels: 1 to the next pixel, 8 to the next row.
            // writePixels(8) then writes all eight scan lines.
            file.setFrameBuffer(pixels.data(), 1, 8);
            file.writePixels(8);
        }
        return ReadFileText(path);
    }
    // The basis case copies an embedded valid file instead of encoding one.
    if (extension == "basis")
        return std::string(reinterpret_cast<const char*>(basistest::kTinyETC1S), sizeof(basistest::kTinyETC1S));
    // Every other container starts from the same linear RGBA8 texture. i * 7 wraps to 0..255
    // through the uint8_t cast, so the data is not uniform.
    CZYNTexture texture(CZYNTextureHeader(PixelFormats::RGBA8, 8, 8, eLinearRGB, UnsignedByteNorm));
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t(i * 7);
    // For .astc the texture is first transcoded to ASTC 4x4 with every channel unsigned
    // normalised, so the saved file holds ASTC blocks.
    if (extension == "astc") {
        STranscodeOptions options;
        options.PixelFormat = ASTC_4x4;
        options.ChannelTypes[0] = options.ChannelTypes[1] = options.ChannelTypes[2] = options.ChannelTypes[3] =
            UnsignedByteNorm;
        EXPECT_TRUE(TranscodeTexture(texture, options).Ok());
    }
    // "v2.zyn" selects the legacy ZYN writer. The path still ends in .zyn, and the case names
    // built from it become cut.v2.zyn and huge.v2.zyn.
    const bool legacy = extension == "v2.zyn";
    // EXPECT rather than ASSERT, so a failed save only records a failure. The caller's ASSERT on
    // non-empty bytes stops that case.
    EXPECT_TRUE(legacy ? texture.SaveLegacyFile(path).Ok() : texture.SaveFile(path).Ok()) << extension;
    return ReadFileText(path);
}

} // namespace

TEST(Loading, RefusedFilesSayWhy)
{
    const std::string dir = MakeTestDirectory();
    // Drops the last bytes of the file, so it ends before the data its header describes. The loop
    // trusts each valid file to be longer than the cut.
    const auto cut = [](size_t bytes) { return [bytes](std::string& f) { f.resize(f.size() - bytes); }; };
    // Overwrites one little-endian 32-bit header field, as the KTX 2.0 supercompression scheme at
    // byte 44 is replaced in the Zstandard case.
    const auto at = [](size_t offset, uint32_t value) {
        return [offset, value](std::string& f) { StoreU32At(f, offset, value); };
    };
    // Writes the same value into two adjacent 32-bit fields. The table's offsets are where a
    // container keeps a pair of sizes, such as DDS height and width at 12 and 16, KTX 1.1
    // pixelWidth and pixelHeight at 36, and KTX 2.0 pixelWidth and pixelHeight at 20.
    const auto twoAt = [](size_t offset, uint32_t value) {
        return [offset, value](std::string& f) {
            StoreU32At(f, offset, value);
            StoreU32At(f, offset + 4, value);
        };
    };
    // The data window of an OpenEXR header: four int32 after "dataWindow\0box2i\0" and the size.
    const auto exrWindow = [](std::string& f) {
        // The length 17 keeps the two embedded NULs, which a plain C string literal constructor
        // would stop at. The result of find is used unchecked, so this relies on the EXR writer
        // storing the attribute.
        const std::string name("dataWindow\0box2i\0", 17);
        // Skips the attribute name, type name and 4-byte size, landing on xMin. xMax and yMax
        // follow at +8 and +12.
        const size_t at = f.find(name) + name.size() + 4;
        // Setting xMax and yMax to 0x3FFFFFFF with xMin and yMin kept gives a window no file could
        // hold, which the reader refuses as too large.
        StoreU32At(f, at + 8, 0x3FFFFFFF);
        StoreU32At(f, at + 12, 0x3FFFFFFF);
    };
    // A DX10 header naming the DXGI code, for a 2D texture.
    const auto dx10 = [](uint32_t code) {
        return [code](std::string& f) {
            // Byte 80 is the low byte of the pixel format's flags. Setting 0x4 marks the FourCC at
            // 84 as valid, and "DX10" there announces the extra header.
            f[80] = char(f[80] | 0x4); // the FourCC flag of the pixel format
            f.replace(84, 4, "DX10");
            // The 20-byte DX10 header: the DXGI code, resource dimension 3 (a 2D texture), zeroed
            // misc flags and an array size of 1.
            std::string extension(20, '\0');
            StoreU32At(extension, 0, code);
            StoreU32At(extension, 4, 3);
            StoreU32At(extension, 12, 1);
            // Inserted at 128, right after the magic number and the 124-byte header. The texel
            // data moves back by 20 bytes, so only the DXGI code is left to refuse.
            f.insert(128, extension);
        };
    };
    const auto pngSize = [](std::string& f) {
        // PNG keeps width and height big-endian at 16 and 20, inside IHDR. 10000 x 10000 is named
        // in the expected reason.
        StoreU32BigEndianAt(f, 16, 10000);
        StoreU32BigEndianAt(f, 20, 10000);
    };
    // Each row picks a valid file by extension, changes it and gives the exact reason expected
    // after "Unable to load file <name> - ".
    const struct {
        const char* Extension;
        const char* Case;
        std::function<void(std::string&)> Change;
        const char* Reason;
    } cases[] = {
        {"zyn", "cut", cut(16), "truncated: texel data"},
        {"zyn", "huge", twoAt(24, 0xFFFFFFFF), "too large: texel data size"},
        {"v2.zyn", "cut", cut(16), "truncated: texel data"},
        {"v2.zyn", "huge", twoAt(4, 0xFFFFFFFF), "too large: texel data size"},
        {"dds", "cut", cut(16), "truncated: texel data"},
        {"dds", "huge", twoAt(12, 0xFFFFFFFF), "too large: texel data size"},
        {"ktx", "cut", cut(16), "truncated: image data"},
        {"ktx", "huge", twoAt(36, 0xFFFFFFFF), "too large: texel data size"},
        {"ktx2", "cut", cut(16), "truncated: level data"},
        {"ktx2", "huge", twoAt(20, 0xFFFFFFFF), "too large: texel data size"},
        {"astc", "cut", cut(16), "truncated: blocks"},
        {"astc", "huge", [](std::string& f) { std::fill(f.begin() + 7, f.begin() + 16, char(0xFF)); },
         "too large: texel data size"},
        {"basis", "cut", cut(16), "truncated: file shorter than its header says"},
        {"exr", "cut", cut(16), "truncated: chunk 0 of 1 for a data window of 8 x 8 pixels"},
        {"exr", "huge", exrWindow, "too large: data window"},
        {"png", "cut", cut(40), "truncated: image data"},
        {"png", "huge", pngSize, "too large: 10000 x 10000 pixels"},
        {"ktx2", "Zstandard", at(44, 2), "unsupported supercompression (Zstandard)"},
        {"dds", "DXGI", dx10(238), "unsupported DXGI format 238"},
    };
    // Each case rewrites valid.<extension> in the shared directory. Only out.zyn is checked
    // afterwards, so those files do not affect the result.
    for (const auto& c : cases) {
        std::string bytes = ValidFile(dir, c.Extension);
        ASSERT_FALSE(bytes.empty()) << c.Extension;
        c.Change(bytes);
        // Names such as cut.ktx2 or huge.exr keep the container's extension and appear verbatim in
        // the expected error.
        const std::string name = std::string(c.Case) + "." + c.Extension;
        // The temporary stream writes all the bytes and closes at the end of the statement, before
        // the program is started.
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
        const SRunResult r = RunCLI({"-i", name, "-o", "out.zyn"}, dir);
        EXPECT_EQ(r.Status, 1) << name;
        EXPECT_EQ(r.Err, "Error: Unable to load file " + name + " - " + c.Reason + ".\n");
        EXPECT_FALSE(FileExists(dir + "/out.zyn"));
    }
}

// A KTX 2.0 file with Zstandard or zlib supercompression is refused with that
// reason, as input and as the file a difference is taken against.
TEST(Loading, SupercompressedKTX2SaysWhy)
{
    const std::string dir = MakeTestDirectory();
    // A valid KTX 2.0 file from the library's own writer. The assertion stops the test if the
    // library cannot read it back.
    ASSERT_TRUE(WriteKTX2Input(dir + "/plain.ktx2"));
    std::ifstream in(dir + "/plain.ktx2", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Byte 44 must exist to be patched. Bytes 44 to 47 are the supercompressionScheme field.
    ASSERT_GT(bytes.size(), 48u);
    const struct {
        char Scheme;
        const char* Reason;
    } cases[] = {{2, "unsupported supercompression (Zstandard)"}, {3, "unsupported supercompression (zlib)"}};
    for (const auto& c : cases) {
        // Only the low byte changes; the upper three keep the written file's values. The same
        // buffer is patched again for each case.
        bytes[44] = c.Scheme; // supercompressionScheme, little-endian u32
        // Gives scheme2.ktx2 and scheme3.ktx2.
        const std::string name = "scheme" + std::to_string(int(c.Scheme)) + ".ktx2";
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
        const std::string expected = "Error: Unable to load file " + name + " - " + c.Reason + ".\n";
        SRunResult r = RunCLI({"-i", name, "-o", "out.zyn"}, dir);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, expected);
        // The same file as the -diff target, with -noout so no container would be written. The
        // reason must be identical to the one given when it is the input.
        r = RunCLI({"-i", "plain.ktx2", "-noout", "-diff", name}, dir);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, expected);
        EXPECT_FALSE(FileExists(dir + "/out.zyn"));
    }
}

// Input counts checked against -cube and -array. The messages come from counting names, since none
// of the named files exist.
TEST(Loading, CubeAndArrayCounts)
{
    const std::string dir = MakeTestDirectory();
    // Five names where a cube map needs six. The status is not checked here, only the message.
    SRunResult r = RunCLI({"-i", "a,b,c,d,e", "-cube"}, dir);
    EXPECT_EQ(r.Err, "Error: ZYNTexTool needs all file names to be explicitly specified for a cube map.\n");
    // Seven names with -cube and -array: 7 is not a multiple of 6, so the array check refuses it.
    r = RunCLI({"-i", "a,b,c,d,e,f,g", "-cube", "-array"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "Error: Cube Map and Texture Array have been specified, but the number of filenames specified "
                     "is not a multiple of the number of faces required.\n");
    // One input with -array is only a warning, on standard output. The run then fails on loading
    // missing.png.
    r = RunCLI({"-i", "missing.png", "-array"}, dir);
    EXPECT_EQ(r.Out, "Warning: Texture Array specified, but only one input file (or set of input files for a Cube "
                     "Map) has been specified.\n");
    EXPECT_EQ(r.Err, kLoadError);
    // Only as many paths as slots are read: b.png is never looked at.
    r = RunCLI({"-i", "missing.png,b.png"}, dir);
    EXPECT_EQ(r.Err, kLoadError);
}

} // namespace
