// Every option of ZYNTexToolCLI, one row each, in id order: a row's place is
// its OptionId. A row is
//   X(id, keyword, parameter kind, dash value, parameter syntax, short help, long help, validation rule)
// Kind 0: the option takes no parameter token; 1 or 2: at most one, split at
// commas (the parser treats 1 and 2 alike). The dash value (an EDashValue)
// says which tokens that begin with a dash can be the option's parameter:
// anywhere else such a token is a mistyped option. Every help text ends in a
// line feed. The enum of ids, the declarations of the rules and the option
// table are all built from these rows, so adding an option is adding a row
// (and writing its rule, unless it shares one, and its step).
#pragma once

// Title and Name must be string literals, because the result is a single literal formed by
// adjacent-literal concatenation. For example, ("Red Channel", "Red") yields "Red Channel: Sets
// the Red channel of the input texture…", which serves as the long help of each of the four
// channel options.
#define ZYN_CHANNEL_HELP(Title, Name)                                                               \
    Title ": Sets the " Name " channel of the input texture from a channel of a second image. The "  \
          "first parameter is the file name of the source image, the optional second parameter a "   \
          "single channel name. By default the " Name " channel draws from its equivalent in the "   \
          "source.\n\tValid source channels: 'r', 'g', 'b', 'a', 'l', 'i'.\n"

// Each user defines X to keep the columns it needs and then expands ZYN_OPTIONS(X), so every
// generated list follows this row order. The dash values other than Never appear on options whose
// parameters can begin with a dash: a negative number, a '-' or '+' sign, a face such as '-X', or
// a help topic written as '-f'. Several rows share one rule, such as RuleNothing or RuleSetsFlag,
// so a new row can reuse a rule instead of declaring one.
#define ZYN_OPTIONS(X) \
    X(eOptInput, "i", 1, Never, "[filepath],<additionalfiles...>", \
      "Specify the input file(s).\n", \
      "Input File: Specify the input file(s). Supported input formats are JPEG, PNG, BMP, TGA, HDR, EXR, " \
      "GIF, PSD, PSB, PPM, PGM, PNM, PIC, ZYN, KTX, KTX2, DDS, ASTC or BASIS. When the cube map or texture array " \
      "option is used, every file should be specified explicitly, separated by commas, and each gives one " \
      "image: a file that holds several faces or array members is refused. Without these options only the " \
      "first file is read, and a warning names every other one. A file name cannot hold a comma.\n", RuleInput) \
    X(eOptInputColourSpace, "ics", 2, Never, "[colourspace]", \
      "Explicitly set the colourspace for all input files.\n", \
      "Input Colourspace: Explicitly set the colourspace for all input files.\n" \
      "\tValid colour spaces: 'lRGB', 'sRGB'.\n", RuleInputColourSpace) \
    X(eOptOutput, "o", 1, Never, "<filepath>", \
      "Set the output file destination.\n", \
      "Output File: Set the output file destination. The extension chooses the container: ZYN, KTX, KTX2, " \
      "DDS, ASTC, BASIS or H (C source); a name with any other extension, or none, is saved as ZYN, and a " \
      "picture's name is refused. Without an output file the first input's name is used, its extension " \
      "replaced by '_Out.zyn' ('_DIFF_<compared file>_Out.zyn' with -diff). The lighting filters' results " \
      "are saved beside it, with '_IBLDiffuse' and '_IBLSpecular' inserted before the extension. A name " \
      "that holds a comma is refused, as the comma would cut it.\n", RuleOutput) \
    X(eOptNoOutput, "noout", 0, Never, "", \
      "Suppress the output of a .zyn file.\n", \
      "No Output: Suppress the output of a .zyn file.\n", RuleNothing) \
    X(eOptDecompress, "d", 2, Never, "<filepath>", \
      "Save a decompressed file alongside the output.\n", \
      "Decompress Output: Save a decompressed file alongside the output. A name can be given, which must " \
      "be a JPEG, PNG, BMP, TGA or HDR file without a comma; otherwise the first input's name is used, its extension " \
      "replaced by '_Out.png'. For cube maps and texture arrays a series of files is written, named\n\t" \
      "<name>-Face_<face>-Array_<member>-Z_<slice>.<extension>\n\tfor example 'out-Face_1-Array_1.png'.\n" \
      "The lighting filters' results are copied too, with '_IBLDiffuse' or '_IBLSpecular' after the name.\n" \
      "JPEG, PNG, BMP and TGA files hold 8 bits a channel from 0 to 1, JPEG and HDR files no alpha; a " \
      "warning says what a copy loses of the texture.\n" \
      "JPEG, PNG, BMP and TGA files hold sRGB colour: a texture in linear colour space (as a classic DDS " \
      "file, an ASTC file or a KTX file without an sRGB format reads) is converted to sRGB, so its copy is " \
      "brighter than its stored values, and a normal map's values change. With -ics sRGB such a file's " \
      "values are read as sRGB, and the copy holds them as they are.\n", \
      RuleDecompress) \
    X(eOptCube, "cube", 2, CubeFace, "<faceorder>", \
      "Construct a cube map from available input files.\n", \
      "Cube Map: Construct a cube map from available input files. The input option must hold " \
      "six textures, or a multiple of six when used with the texture array option. Faces are square; " \
      "textures of other sizes are resized with a linear filter to the first texture's size, or to the " \
      "requested size. The optional face order names, in input order, the face each texture becomes, " \
      "each face once ('X' is '+X').\n" \
      "\tValid faces: '+X', '-X', '+Y', '-Y', '+Z', '-Z'.\n", RuleCube) \
    X(eOptEquiToCube, "equi2cube", 2, Never, "<filter>", \
      "Construct a cube map from a single equirectangular image.\n", \
      "Equi to Cube Map: Construct a cube map from a single equirectangular image with an aspect ratio " \
      "of 2:1. A linear filter is used by default; 'nearest', 'linear' or 'cubic' overrides it.\n", RuleEquiToCube) \
    X(eOptArray, "array", 0, Never, "", \
      "Construct a texture array from available input files.\n", \
      "Texture Array: Construct a texture array from available input files. The input option should hold " \
      "several files, or a multiple of six when used with the cube map option.\n", RuleSetsFlag) \
    X(eOptPad, "pad", 2, Number, "[2|4|8]", \
      "Add padding to the meta data, to align texture data to a byte boundary.\n", \
      "Pad Meta Data: Add padding to the meta data, to align texture data to a byte boundary. The " \
      "parameter must be an integer: 2, 4 or 8.\n", RulePad) \
    X(eOptLegacyZYN, "legacyzyn", 0, Never, "", \
      "Save the output to the deprecated ZYN v2 container\n", \
      "Legacy ZYN (DEPRECATED): Forces the output into the legacy ZYN v2 container, for backward " \
      "compatibility with older tools. The output keeps its name, so an output file whose extension names " \
      "another container (KTX, KTX2, DDS, ASTC, BASIS or H) is refused.\n", RuleNothing) \
    X(eOptResize, "r", 1, Number, "[width],[height]", \
      "Resize a texture to the given size.\n", \
      "Resize: Resize a texture to the given size. Takes two unsigned integers, width and height, for " \
      "sizes up to 8192x8192. Incompatible with the square and power of two resize options.\n", RuleResize) \
    X(eOptSquare, "square", 2, Sign, "<+|->", \
      "Forces the texture into a square.\n", \
      "Resize (Square): Forces the texture into a square. An optional single character '-' or '+' " \
      "chooses a smaller or a larger result. Incompatible with the standard resize.\n", RuleSquare) \
    X(eOptPowerOfTwo, "pot", 2, Sign, "<+|->", \
      "Forces the texture into power of two dimensions.\n", \
      "Resize (Power of Two): Forces the texture into power of two dimensions. An optional single " \
      "character '-' or '+' chooses a smaller or a larger result. Incompatible with the standard " \
      "resize.\n", RulePowerOfTwo) \
    X(eOptResizeFilter, "rfilter", 1, Never, "[nearest|linear|cubic]", \
      "Specify the filter used when resizing the texture. Default: linear.\n", \
      "Resize Filter: Specify the filter used when resizing the texture. Default: linear.\n", RuleResizeFilter) \
    X(eOptRotate, "rotate", 1, Never, "[z],<+|->", \
      "Rotate the texture around a given axis.\n", \
      "Rotate: Rotate the texture around a given axis: 'x', 'y' or 'z', of which only 'z' (a 2D " \
      "rotation) is supported. The second argument '-' or '+' chooses the direction: + clockwise, - " \
      "anti-clockwise.\n", RuleRotate) \
    X(eOptFlip, "flip", 1, Never, "[x|y],<\"flag\">", \
      "Flip the texture over a given axis.\n", \
      "Flip: Flip the texture over a given axis: 'x', 'y' or 'z', of which 'x' and 'y' are supported. An " \
      "optional second argument \"flag\" adds meta data that marks the texture as flipped.\n", RuleFlip) \
    X(eOptBorder, "b", 2, Number, "<width>,<height>", \
      "Add a mirrored border to the texture.\n", \
      "Add Border: Add a mirrored border to the texture. Without arguments ZYNTexTool chooses a border " \
      "size. Width and height can be given; a width alone gives a vertical border of 0.\n", RuleBorder) \
    X(eOptPreMultiply, "p", 0, Never, "", \
      "Multiply the texture by its alpha value.\n", \
      "Pre-Multiply Alpha: Multiply the texture by its alpha value.\n", RuleSetsFlag) \
    X(eOptAlphaBleed, "l", 0, Never, "", \
      "Discard the colour of nearly transparent texels (alpha below 8/255).\n", \
      "Alpha Bleed: Discard the colour of nearly transparent texels to optimise the texture for " \
      "compression: every texel whose alpha is below 8/255 of full scale (0 to 7 of 255 at 8 bits, below " \
      "2056 of 65535 at 16 bits, below 8/255 itself, 0.0313725..., for float channels) takes the mean colour " \
      "of the texels at or above that line within 8 texels on each axis, or black where there are none. Alpha is kept.\n", \
      RuleSetsFlag) \
    X(eOptNormalMap, "n", 2, Number, "[scale],<channelorder>", \
      "Generate a normal map from the input texture.\n", \
      "Normal Map Generation: Generate a normal map from the input texture. The first parameter is a " \
      "positive float, the scale of the height map; the second a string of the characters 'x', 'y', 'z' " \
      "and 'h' giving the channel order of the saved texture. No character may occur twice, channels may " \
      "be left out, and the order defaults to 'xyz'. Without -f the map is saved in the height map's " \
      "format, widened to hold the channels the order names (red, green, blue and alpha, in turn): a grey " \
      "height map gives RGB for 'xyz'. Channels narrower than 8 bits become 8-bit ones, 10- and 11-bit " \
      "floats half floats; where the container has no code for three 16-bit channels (DDS) the map keeps " \
      "its opaque alpha. With -c the map is saved with red, green and blue, so that the tints show.\n", \
      RuleNormalMap) \
    X(eOptMipMaps, "m", 2, Number, "<numberofmipmaps>", \
      "Generates MIP-Maps for the input texture.\n", \
      "MIP-Map Generation: Generates MIP-Maps for the input texture. An optional unsigned number of " \
      "levels can be given, otherwise a full chain is generated.\n", RuleMipMaps) \
    X(eOptMipFilter, "mfilter", 1, Never, "['nearest'|'linear'|'cubic']", \
      "Specify the filter used when generating MIP-Maps. Default: linear.\n", \
      "MIP-Map Filter: Specify the filter used when generating MIP-Maps. Default: linear.\n", RuleMipFilter) \
    X(eOptColourMips, "c", 0, Never, "", \
      "Saturates the tail of the MIP-Map chain with colours for debugging purposes.\n", \
      "Colour MIP-Maps: Saturates the tail of the MIP-Map chain with colours for debugging purposes, so " \
      "that levels whose own colour never shows on screen can be removed.\n", RuleSetsFlag) \
    X(eOptFormat, "f", 1, Never, "[format],<variabletype>,<colourspace>", \
      "Specify the pixel format to encode to.\n", \
      "Encode Format: Specify the pixel format to encode to. The first (required) parameter is a " \
      "compressed or an uncompressed format. An uncompressed format is written like 'r8g8b8a8': up to " \
      "four channels, each followed by its width in bits.\n" \
      "\tValid channel names: 'r', 'g', 'b', 'a', 'i', 'l', 'x', 'd', 's'.\n" \
      "\tChannel widths are 1 to 32 bits, with a total that is a multiple of 8.\n" \
      "The second (optional) parameter is the channel type; the default is UNorm as wide as the " \
      "channels (USN for 16-bit, UIN for 32-bit channels, otherwise UBN).\n" \
      "\tValid Variable Types: UB, UBN, SB, SBN, US, USN, SS, SSN, UI, UIN, SI, SIN, UF, SF\n" \
      "\tFirst character: U unsigned, S signed.\n" \
      "\tSecond character: B byte, S short, I integer, F float.\n" \
      "\tThird character: N normalised; without it the values are not normalised.\n" \
      "The third (optional) parameter is the colour space; the default is lRGB.\n" \
      "\tValid colour spaces: 'lRGB', 'sRGB', 'bt601', 'bt709', 'bt2020'.\n", RuleFormat) \
    X(eOptQuality, "q", 1, Never, "[quality]", \
      "Sets the encoding quality level used by the compressor.\n", \
      "Encode Quality: Sets the encoding quality level used by the (ZYNTC, ASTC, BASISU or ETC) " \
      "compressor.\n", RuleQuality) \
    X(eOptDither, "dither", 2, Never, "", \
      "Dither the texture before transcoding to avoid banding artifacts.\n", \
      "Dither: Dither the texture before transcoding to avoid banding artifacts.\n", RuleNothing) \
    X(eOptMaxRange, "maxrange", 2, Number, "[max range]", \
      "Sets the maximum range (min 1.0) to use when encoding to RGBM and RGBD texture formats. Default: " \
      "1.0.\n", \
      "Max Range: Sets the maximum range (minimum 1.0) to use when encoding to RGBM and RGBD texture " \
      "formats. The default is 1.0. Values above the range are clipped to it, with a warning that names " \
      "the largest value. A higher value gives a higher dynamic range at the cost of accuracy. The value " \
      "is also written into the ZYN meta data.\n", RuleMaxRange) \
    X(eOptJobs, "j", 1, Number, "[jobs]", \
      "Sets the maximum number of threads to use for transcoding. Default: all cores.\n", \
      "Jobs: Sets the maximum number of threads to use for transcoding, if set to 0 (default) ZYNTexLib " \
      "will use all available cores.\n", RuleJobs) \
    X(eOptIBLDiffuse, "ibldiffuse", 1, Number, "[samples],[dimensions]", \
      "Generate a mipmapped diffuse irradiance texture from a environment map.\n", \
      "Diffuse Irradiance: Generate a mipmapped diffuse irradiance texture from a cube map environment " \
      "map, for physically based rendering. The number of samples (at most 65536) and the output " \
      "dimensions in pixels are both required. The result is saved as <output>_IBLDiffuse.<extension> " \
      "beside the output file, which keeps the unfiltered cube map.\n", RuleIBLDiffuse) \
    X(eOptIBLSpecular, "iblspecular", 1, Number, "[samples],[dimensions],<levels to discard>", \
      "Generates a prefiltered specular irradiance texture from a environment map.\n", \
      "Prefiltered Specular: Generates a prefiltered specular irradiance texture from a cube map " \
      "environment map. Each MIP level is blurred by a roughness between 0 and 1. The number of samples " \
      "(at most 65536) and the output dimensions are required; the number of MIP levels to discard from " \
      "the bottom of the chain is optional. The result is saved as <output>_IBLSpecular.<extension> beside " \
      "the output file, which keeps the unfiltered cube map.\n", RuleIBLSpecular) \
    X(eOptIncludeRoughnessZero, "irz", 0, Never, "", \
      "Include a roughness of zero when generating the prefiltered specular environment map.\n", \
      "Include Roughness Zero: Include a roughness of zero when generating the prefiltered specular " \
      "environment map. By default roughness zero is left out and should be supplied from the source " \
      "texture.\n", RuleNothing) \
    X(eOptSilent, "shh", 0, Never, "", \
      "Do not output messages of any kind.\n", \
      "Silence: Tells the utility to not output messages of any kind.\n", RuleNothing) \
    X(eOptHelp, "help", 2, Topic, "<commandargument>", \
      "Print the help text for all options or a specified option.\n", \
      "Help: Requests help with either a list of all commands or for help on a specified argument, if " \
      "the argument name is listed as a parameter, with or without its dash ('-help f' or '-help -f').\n", \
      RuleHelp) \
    X(eOptRed, "red", 1, Never, "[filename],<channelname>", \
      "Sets the Red channel in the input texture to match the channel specified in a second image.\n", \
      ZYN_CHANNEL_HELP("Red Channel", "Red"), RuleRed) \
    X(eOptGreen, "green", 1, Never, "[filename],<channelname>", \
      "Sets the Green channel in the input texture to match the channel specified in a second image.\n", \
      ZYN_CHANNEL_HELP("Green Channel", "Green"), RuleGreen) \
    X(eOptBlue, "blue", 1, Never, "[filename],<channelname>", \
      "Sets the Blue channel in the input texture to match the channel specified in a second image.\n", \
      ZYN_CHANNEL_HELP("Blue Channel", "Blue"), RuleBlue) \
    X(eOptAlpha, "alpha", 1, Never, "[filename],<channelname>", \
      "Sets the Alpha channel in the input texture to match the channel specified in a second image.\n", \
      ZYN_CHANNEL_HELP("Alpha Channel", "Alpha"), RuleAlpha) \
    X(eOptDiff, "diff", 1, Never, "[filename],<mode>,<modifier>", \
      ("Calculates the difference between two textures, providing error metrics, and an optional visual " \
      "representation.\n"), \
      "Difference: Calculates the difference between two textures, providing error metrics, and an " \
      "optional visual representation that replaces the result. With -f, the encoded result is compared. " \
      "Output modes:\n" \
      "\t'Colour' (default): the absolute per-channel delta times the modifier (default 1.0).\n" \
      "\t'Tolerance': the modifier is a threshold (default 0.1); no delta is black, a delta above it " \
      "red, below it blue.\n" \
      "\t'Blend': the weight of the first texture against the second (default 0.5).\n" \
      "\t'None': error metrics only.\n", RuleDiff) \
    X(eOptResizeCanvas, "rcanvas", 1, Number, "[width],[height]", \
      "Resizes a texture to the given size, without changing the image data.\n", \
      "Resize Canvas: Resizes a texture to the given size, without changing the image data. Takes effect " \
      "after resizing. Takes two unsigned integers, for sizes up to 8192x8192. Incompatible with the " \
      "square and power of two canvas options.\n", RuleResizeCanvas) \
    X(eOptSquareCanvas, "squarecanvas", 2, Sign, "<+|->", \
      "Forces the texture into a square, without changing the image data.\n", \
      "Resize Canvas (Square): Forces the texture into a square, without changing the image data, after " \
      "resizing. An optional single character '-' or '+' chooses a smaller or a larger result.\n", RuleSquareCanvas) \
    X(eOptPowerOfTwoCanvas, "potcanvas", 2, Sign, "<+|->", \
      "Forces the texture into power of two dimensions, without changing the image data.\n", \
      "Resize Canvas (Power of Two): Forces the texture into power of two dimensions, without changing " \
      "the image data, after resizing. An optional single character '-' or '+' chooses a smaller or a " \
      "larger result.\n", RulePowerOfTwoCanvas) \
    X(eOptOffsetCanvas, "offsetcanvas", 1, Number, "[xoffset],[yoffset]", \
      "Sets the offset when performing a canvas resize.\n", \
      "Offset Canvas: Sets the offset when performing a canvas resize. Takes two signed integers, xoffset " \
      "and yoffset, from -8192 to 8192. Incompatible with canvas centring.\n", RuleOffsetCanvas) \
    X(eOptCentreCanvas, "centrecanvas", 0, Never, "", \
      "Sets the offset from center when performing a canvas resize.\n", \
      "Offset Canvas: Sets the offset from center when performing a canvas resize, so that the image " \
      "sits in the centre of the canvas. Incompatible with the canvas offset.\n", RuleSetsFlag)
