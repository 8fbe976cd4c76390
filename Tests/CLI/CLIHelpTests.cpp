// The banner, the option list and the help topics, as the program prints them.
#include "CLITestSupport.h"
#include "CaseNames.h"
#include "CommandLineParser.h"
#include "FormatNames.h"
#include "LibraryCredits.h"
#include "OptionTable.h"
#include "ZYNTexLib/FileKinds.h"
#include "ZYNTexLib/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

using namespace zyntest;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The option-list line of the option with this keyword.
const std::string& OptionLine(const std::vector<std::string>& options, const std::string& keyword)
{
    static const std::string none;
    for (const std::string& line : options)
        if (line.rfind("-" + keyword + " ", 0) == 0)
            return line;
    ADD_FAILURE() << "no line for -" << keyword;
    return none;
}

// The option list: after "Options:", one line per row of the option table in
// its order, keyword and syntax, then the short help in column 56.
void ExpectOptionList(const std::string& out)
{
    const std::vector<std::string> all = Lines(out);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].rfind("ZYNTexToolCLI v5.3 (Zynthar SDK ", 0), 0u) << all[0];
    EXPECT_EQ(all[1], "ZYNTexLib v5.3.0");
    const std::vector<zyntexture::SLibraryCredit>& credits = zyntexture::LibraryCredits();
    const size_t at = 2 + credits.size(); // the line after the credits
    ASSERT_GE(all.size(), at + 7);
    for (size_t i = 0; i < credits.size(); ++i)
        EXPECT_EQ(all[2 + i], credits[i].Name + " v" + credits[i].Version + ": " + credits[i].Licence);
    EXPECT_EQ(all[at], "");
    EXPECT_EQ(all[at + 1], "For further support, please get in touch via:");
    EXPECT_EQ(all[at + 2].rfind("Developer Forums: ", 0), 0u);
    EXPECT_EQ(all[at + 3].rfind("Support Portal: ", 0), 0u);
    EXPECT_EQ(all[at + 4], "");
    EXPECT_EQ(all[at + 5], "Usage: ZYNTexToolCLI -i files... [options]");
    EXPECT_EQ(all[at + 6], "Options:");
    const std::vector<std::string> options(all.begin() + long(at + 7), all.end());
    ASSERT_EQ(options.size(), size_t(zyntexture::eNumOptions));
    for (size_t i = 0; i < options.size(); ++i) {
        const zyntexture::SOptionDefinition& row = zyntexture::kOptionTable[i];
        const std::string& line = options[i];
        const std::string shortHelp(row.ShortHelp);
        EXPECT_EQ(line.rfind(std::string("-") + row.Keyword + " " + row.Syntax, 0), 0u) << line;
        ASSERT_GT(line.size(), 56u) << line;
        EXPECT_EQ(line.find_first_not_of(' ', std::strlen(row.Keyword) + std::strlen(row.Syntax) + 2), 56u) << line;
        EXPECT_EQ(line.substr(56) + "\n", shortHelp) << line;
    }
    // The texts themselves, for a few options whose keyword or syntax is short or long.
    EXPECT_EQ(OptionLine(options, "i"), std::string("-i [filepath],<additionalfiles...>") + std::string(22, ' ') +
                                            "Specify the input file(s).");
    EXPECT_EQ(OptionLine(options, "iblspecular"),
              "-iblspecular [samples],[dimensions],<levels to discard> Generates a prefiltered "
              "specular irradiance texture from a environment map.");
    EXPECT_EQ(OptionLine(options, "noout"), "-noout" + std::string(50, ' ') + "Suppress the output of a .zyn file.");
    EXPECT_EQ(OptionLine(options, "centrecanvas"), "-centrecanvas" + std::string(43, ' ') +
                                                       "Sets the offset from center when performing a canvas resize.");
}

// The banner credits exactly the libraries the built program loads (less
// the C and C++ runtime and the sanitizers'): every shared object the loader
// lists belongs to a credited library, and every credited library that is not
// compiled in (stb is) is loaded. Each has a version and a licence address.
TEST(Banner, CreditsTheLibrariesTheProgramLinks)
{
    std::set<std::string> loaded;
    FILE* pipe = popen("ldd " ZYN_CLI_PATH, "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        std::string name = buffer;
        name = name.substr(name.find_first_not_of(" \t"));
        name = name.substr(0, name.find_first_of(".- "));
        loaded.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    for (const char* runtime : {"linux", "/lib64/ld", "libc", "libm", "libstdc++", "libgcc_s", "libasan", "libubsan",
                                "libtsan"})
        loaded.erase(runtime);
    ASSERT_FALSE(loaded.empty());

    std::set<std::string> claimed;
    for (const zyntexture::SLibraryCredit& credit : zyntexture::LibraryCredits()) {
        EXPECT_FALSE(credit.Version.empty()) << credit.Name;
        EXPECT_EQ(credit.Licence.rfind("https://", 0), 0u) << credit.Name;
        claimed.insert(credit.SharedObjects.begin(), credit.SharedObjects.end());
        if (!credit.CompiledIn) {
            EXPECT_EQ(loaded.count(credit.SharedObjects.front()), 1u) << credit.Name << " is credited but not loaded";
        }
    }
    for (const std::string& name : loaded)
        EXPECT_EQ(claimed.count(name), 1u) << name << " is loaded but not credited";
}

class OptionList : public ::testing::TestWithParam<std::vector<std::string>> {};

// No valid option: banner and list, status 0, and the parser's notes are dropped.
TEST_P(OptionList, PrintedWhenNoOptionIsValid)
{
    const std::string dir = MakeTestDirectory();
    const SRunResult r = RunCLI(GetParam(), dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    ExpectOptionList(r.Out);
    EXPECT_TRUE(ListFiles(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionList, ::testing::Values(
    std::vector<std::string>{},
    std::vector<std::string>{"-x"},
    std::vector<std::string>{"stray"},
    std::vector<std::string>{"-I", "in.png"},
    std::vector<std::string>{"-", "-,a"},
    std::vector<std::string>{"-help"},
    std::vector<std::string>{"-shh", "-help"}), CaseName());

std::string HelpOf(const std::vector<std::string>& arguments)
{
    const std::string dir = MakeTestDirectory();
    const SRunResult r = RunCLI(arguments, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    return r.Out;
}

TEST(Help, OneOptionPrintsLongHelpAndUsage)
{
    const std::string out = HelpOf({"-help", "i"});
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Input File: Specify the input file(s).", 0), 0u);
    EXPECT_EQ(lines[1], "Usage: -i [filepath],<additionalfiles...>");

    EXPECT_EQ(HelpOf({"-help", "ics"}), "Input Colourspace: Explicitly set the colourspace for all input files.\n"
                                         "\tValid colour spaces: 'lRGB', 'sRGB'.\nUsage: -ics [colourspace]\n");
    EXPECT_EQ(HelpOf({"-help", "noout"}), "No Output: Suppress the output of a .zyn file.\nUsage: -noout \n");
    EXPECT_EQ(HelpOf({"-help", "flip"}).substr(0, 6), "Flip: ");
    EXPECT_NE(HelpOf({"-help", "flip"}).find("Usage: -flip [x|y],<\"flag\">\n"), std::string::npos);
    EXPECT_EQ(HelpOf({"-help", "centrecanvas"}).substr(0, 15), "Offset Canvas: ");
}

// -diff runs in colour mode when no mode is named, and after -f compares the
// encoded result: its help says both.
TEST(Help, DiffTopicGivesTheDefaultModeAndTheEncodedResult)
{
    const std::string out = HelpOf({"-help", "diff"});
    EXPECT_NE(out.find("With -f, the encoded result is compared."), std::string::npos) << out;
    EXPECT_NE(out.find("\t'Colour' (default): "), std::string::npos) << out;
    EXPECT_NE(out.find("\t'None': error metrics only.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Incompatible"), std::string::npos) << out;
}

// The topics say what a run does: the output names (the first input's name
// with '_Out', the lighting filters' results beside the output, -legacyzyn
// under the name given), every kind of input that loads, and that a picture
// copy of a linear texture is converted to sRGB unless -ics sRGB reads it so.
TEST(Help, TopicsSayWhatHappens)
{
    const struct {
        const char* Topic;
        std::vector<const char*> Says;
        std::vector<const char*> DoesNotSay;
    } cases[] = {
        {"i", {" PSD, PSB,", " PNM,", " PPM,", " PGM,", " PIC,"}, {}},
        {"o", {"replaced by '_Out.zyn'", "'_IBLDiffuse' and '_IBLSpecular' inserted before the extension",
               "or none, is saved as ZYN"}, {"'.Out'", "must be"}},
        {"d", {"replaced by '_Out.png'", "'_IBLDiffuse' or '_IBLSpecular' after the name", "converted to sRGB",
               "With -ics sRGB"}, {"'.Out'"}},
        {"legacyzyn", {"keeps its name", "is refused"}, {}},
        {"ibldiffuse", {"<output>_IBLDiffuse.<extension>", "keeps the unfiltered cube map"}, {}},
        {"iblspecular", {"<output>_IBLSpecular.<extension>", "keeps the unfiltered cube map"}, {}},
        {"n", {"widened to hold the channels the order names", "gives RGB for 'xyz'",
               "narrower than 8 bits become 8-bit ones", "(DDS) the map keeps its opaque alpha",
               "With -c the map is saved with red, green and blue"}, {}},
        {"l", {"alpha is below 8/255 of full scale", "0 to 7 of 255 at 8 bits", "Alpha is kept"},
         {"fully transparent"}},
    };
    for (const auto& c : cases) {
        const std::string out = HelpOf({"-help", c.Topic});
        for (const char* text : c.Says)
            EXPECT_NE(out.find(text), std::string::npos) << c.Topic << ": " << text << "\n" << out;
        for (const char* text : c.DoesNotSay)
            EXPECT_EQ(out.find(text), std::string::npos) << c.Topic << ": " << text << "\n" << out;
    }
}

// The input topic names every kind of file the library reads, and only
// those: the file kinds that are not written only (C source), JPEG once for
// its two extensions.
TEST(Help, InputTopicNamesEveryFileKindTheLibraryReads)
{
    const std::string out = HelpOf({"-help", "i"});
    const std::string lead = "Supported input formats are ";
    const size_t start = out.find(lead);
    ASSERT_NE(start, std::string::npos) << out;
    std::string list = out.substr(start + lead.size(), out.find('.', start) - start - lead.size());
    for (size_t at; (at = list.find(" or ")) != std::string::npos;)
        list.replace(at, 4, ", ");
    std::set<std::string> named;
    for (size_t from = 0, comma; from <= list.size(); from = comma + 2) {
        comma = std::min(list.find(", ", from), list.size());
        named.insert(list.substr(from, comma - from));
    }
    std::set<std::string> read;
    for (const zyntexture::SFileKind& kind : zyntexture::kFileKinds)
        if (kind.Extension != "h")
            read.insert(kind.Extension == "jpg" ? "JPEG" : zyntexture::ToUpperCopy(std::string(kind.Extension)));
    EXPECT_EQ(named, read) << out;
}

// A topic that names no option (keywords are case-sensitive) is an error
// that says so, whether the topic is written with its dash or without.
TEST(Help, UnknownTopicsSayThereIsNoSuchOption)
{
    const struct {
        const char* Topic;
        const char* Named;
    } cases[] = {{"I", "-I"}, {"unknown", "-unknown"}, {"Help", "-Help"}, {"-xyz", "-xyz"}, {"--i", "--i"}};
    const std::string dir = MakeTestDirectory();
    for (const auto& c : cases) {
        const SRunResult r = RunCLI({"-help", c.Topic}, dir);
        EXPECT_EQ(r.Status, 1) << c.Topic;
        EXPECT_EQ(r.Out, "") << c.Topic;
        EXPECT_EQ(r.Err, std::string("Error: There is no option ") + c.Named +
                             ". Please see -help for the list of options.\n");
    }
}

// Every row of the option table is an option: the parser files it under its
// id, with its parameter where its kind takes one, and -help gives it a topic
// that starts with its long help ("Title: text", ending in a line feed) and
// its usage line.
TEST(Help, EveryOptionIsParsedAndHasATopic)
{
    using namespace zyntexture;
    for (int32_t id = 0; id < eNumOptions; ++id) {
        const SOptionDefinition& row = kOptionTable[id];
        SCOPED_TRACE(row.Keyword);
        EXPECT_EQ(row.Id, id);
        const std::string option = std::string("-") + row.Keyword;
        const char* const arguments[] = {"ZYNTexToolCLI", option.c_str(), "7,8"};
        CCommandLineParser parser;
        parser.Parse(3, arguments);
        EXPECT_EQ(parser.Order, std::vector<int32_t>{id});
        const std::vector<std::string> parameters = {"7", "8"};
        EXPECT_EQ(parser.Parameters[id], row.Kind == 0 ? std::vector<std::string>() : parameters);
        EXPECT_EQ(parser.Log.empty(), row.Kind != 0) << parser.Log;
        EXPECT_EQ(parser.FindTopic(row.Keyword), id);
        EXPECT_EQ(parser.FindTopic(option), id);

        const std::string longHelp = row.LongHelp;
        EXPECT_NE(longHelp.find(": "), std::string::npos);
        EXPECT_EQ(longHelp.back(), '\n');
        ::testing::internal::CaptureStdout();
        parser.PrintHelp(row.Keyword);
        const std::string topic = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(topic.rfind(longHelp + "Usage: -" + row.Keyword + " " + row.Syntax + "\n", 0), 0u) << topic;
    }
}

// A topic may name its option with the dash, for every option: "-help -f"
// prints what "-help f" prints, even where the option takes a parameter that
// would otherwise be missing. A keyword after any other option is still the
// next option, and a token after the topic is not part of it.
TEST(Help, EveryTopicCanBeGivenWithItsDash)
{
    const std::string dir = MakeTestDirectory();
    for (const zyntexture::SOptionDefinition& row : zyntexture::kOptionTable) {
        const SRunResult plain = RunCLI({"-help", row.Keyword}, dir);
        const SRunResult dashed = RunCLI({"-help", std::string("-") + row.Keyword}, dir);
        EXPECT_EQ(dashed.Status, 0) << row.Keyword << dashed.Err;
        EXPECT_EQ(dashed.Err, "") << row.Keyword;
        EXPECT_EQ(dashed.Out, plain.Out) << row.Keyword;
        EXPECT_FALSE(plain.Out.empty()) << row.Keyword;
    }
    const SRunResult r = RunCLI({"-help", "-f", "r8"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "Orphaned parameters found: \"r8\" (Ignored)\n");
    const SRunResult o = RunCLI({"-o", "-f", "-help"}, dir);
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Err, "Error: Insufficient parameters specified for Output. Please see -help for valid parameters.\n");
}

// Help lists: names in byte order of the upper-cased keys, nine a line.
std::vector<std::string> ListedNames(const std::string& out, const std::string& title)
{
    const size_t start = out.find(title);
    EXPECT_NE(start, std::string::npos);
    std::vector<std::string> names;
    const std::vector<std::string> lines = Lines(out.substr(start + title.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(line[0], '\t') << line;
        std::istringstream stream(line.substr(1));
        size_t onLine = 0;
        for (std::string name; std::getline(stream, name, ',');) {
            if (name == " ")
                break;
            names.push_back(name[0] == ' ' ? name.substr(1) : name);
            ++onLine;
        }
        EXPECT_EQ(line.substr(line.size() - 2), ", ");
        EXPECT_EQ(onLine, i + 1 < lines.size() ? 9u : onLine) << line;
    }
    return names;
}

// The names -f or -q takes, in the byte order of the upper-cased keys.
std::vector<std::string> KeysOf(const std::map<std::string, int32_t>& names)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : names)
        keys.push_back(key);
    return keys;
}

TEST(Help, FormatTopicListsEveryEncodeFormat)
{
    const std::string out = HelpOf({"-help", "f"});
    EXPECT_NE(out.find("\tValid Variable Types: UB, UBN, SB, SBN, US, USN, SS, SSN, UI, UIN, SI, SIN, UF, SF\n"),
              std::string::npos);
    EXPECT_NE(out.find("Usage: -f [format],<variabletype>,<colourspace>\nValid compressed formats:\n\t"),
              std::string::npos);
    const std::vector<std::string> names = ListedNames(out, "Valid compressed formats:\n");
    EXPECT_EQ(names, KeysOf(zyntexture::kEncodeFormatNames));
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(out.substr(out.size() - names.back().size() - 5), ", " + names.back() + ", \n");
}

TEST(Help, QualityTopicListsEveryQuality)
{
    const std::string out = HelpOf({"-help", "q"});
    EXPECT_EQ(out.rfind("Encode Quality: Sets the encoding quality level used by the (ZYNTC, ASTC, BASISU or ETC) "
                        "compressor.\nUsage: -q [quality]\nValid quality modes:\n\t",
                        0),
              0u);
    const std::vector<std::string> names = ListedNames(out, "Valid quality modes:\n");
    EXPECT_EQ(names, KeysOf(zyntexture::kQualityNames));
}

// Every option is validated before help is printed.
TEST(Help, ValidatesOptionsFirst)
{
    const std::string dir = MakeTestDirectory();
    SRunResult r = RunCLI({"-help", "r", "-r", "5,6,7"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out.rfind("Warning: More parameters specified than required for  Resize, additional parameters "
                          "ignored.  Please see -help for valid parameters.\n\nResize: ",
                          0),
              0u);
    // More than one topic: the whole list, after the surplus warning.
    r = RunCLI({"-help", "r,x"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out.rfind("Warning: More parameters specified than required for  Help, additional parameters "
                          "ignored.  Please see -help for valid parameters.\n\nZYNTexToolCLI v5.3",
                          0),
              0u);
    r = RunCLI({"-help", "i", "-q", "bad"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "Error: Invalid values chosen for Quality. Please see -help for valid parameters.\n");
    // -shh empties the log (the parser's notes) after help.
    r = RunCLI({"-help", "i", "-shh", "-zz"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    r = RunCLI({"-help", "i", "-zz"}, dir);
    EXPECT_EQ(r.Err, "Invalid token found: \"-zz\" (Ignored)\n");
}

} // namespace
