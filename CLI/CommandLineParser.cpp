#include "CommandLineParser.h"

#include "ZYNTexLib/StringUtils.h"

#include <cctype>
#include <clocale>

namespace zyntexture {

std::string WideToUTF8(const char* argument)
{
    return argument ? std::string(argument) : std::string();
}

CCommandLineParser::CCommandLineParser()
{
    for (const SOptionDefinition& option : kOptionTable)
        Keywords.emplace(option.Keyword, SKeyword{option.Id, option.Kind});
    // Only the character type: numbers must keep reading and printing '.'.
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether token, two or more characters that begin with a dash, can be a
// value of the given kind.
bool IsDashValue(EDashValue dash, const std::string& token)
{
    switch (dash) {
    case EDashValue::Number:
        return IsDigit(token[1]) || (token[1] == '.' && token.size() > 2 && IsDigit(token[2]));
    case EDashValue::CubeFace: {
        const char axis = char(std::toupper(static_cast<unsigned char>(token[1])));
        return (axis == 'X' || axis == 'Y' || axis == 'Z') && (token.size() == 2 || token[2] == ',');
    }
    case EDashValue::Sign:
    case EDashValue::Topic:
        return true;
    case EDashValue::Never:
        break;
    }
    return false;
}

} // namespace

bool CCommandLineParser::IsOptionToken(const std::string& token) const
{
    if (token.size() < 2 || token[0] != '-' || token[1] == ',')
        return false;
    const bool takesParameter = LastTokenWasOption && CurrentOption != -1 && CurrentKind != 0;
    // A help topic names an option, and may do so with its dash: "-help -f"
    // asks for the help of -f, it does not give -f without its format.
    if (takesParameter && kOptionTable[CurrentOption].Dash == EDashValue::Topic)
        return false;
    if (Keywords.count(token.substr(1)) != 0)
        return true;
    // Right after an option that takes a parameter, a token that names no
    // option is that parameter where the option's value can begin with a
    // dash ("-10,5", "-Z,+Z,-Y,+Y,-X,+X"). Anywhere else it is a mistyped
    // option, never a value: "-dither -shhh" or "-o -outt" must not swallow it.
    return !takesParameter || !IsDashValue(kOptionTable[CurrentOption].Dash, token);
}

void CCommandLineParser::Parse(int count, const char* const* arguments)
{
    for (int d = 1; d < count; ++d) {
        const std::string token = WideToUTF8(arguments[d]);
        if (IsOptionToken(token))
            ParseOptionToken(token);
        else
            ParseParameterToken(token, WideToUTF8(arguments[d - 1]));
    }
}

void CCommandLineParser::ParseOptionToken(const std::string& token)
{
    LastTokenWasOption = true;
    const auto found = Keywords.find(token.substr(1));
    if (found == Keywords.end()) {
        CurrentOption = -1;
        Log += "Invalid token found: \"" + token + "\" (Ignored)\n";
        return;
    }
    const SKeyword& keyword = found->second;
    if (Present[keyword.Id]) {
        CurrentOption = -1;
        Log += "Duplicate token found: \"" + token + "\" (Ignored)\n";
        return;
    }
    Present[keyword.Id] = true;
    Order.push_back(keyword.Id);
    CurrentOption = keyword.Id;
    CurrentKind = keyword.Kind;
}

void CCommandLineParser::ParseParameterToken(const std::string& token, const std::string& previous)
{
    if (!LastTokenWasOption)
        Log += "Orphaned parameters found: \"" + token + "\" (Ignored)\n";
    else if (CurrentOption == -1)
        Log += "-> With parameters: \"" + token + "\"\n";
    else if (CurrentKind != 0)
        Parameters[CurrentOption] = SplitString(token, ",");
    else
        Log += "Argument \"" + previous + "\" does not have parameters, but found \"" + token + "\" (Ignored)\n";
    LastTokenWasOption = false;
}

bool CCommandLineParser::IsPresent(int32_t id) const
{
    return uint32_t(id) < uint32_t(eNumOptions) && Present[id];
}

void CCommandLineParser::PrintHelp(const std::string& topic) const
{
    if (topic.empty()) {
        PrintOptionList();
        return;
    }
    const int32_t id = FindTopic(topic);
    if (id >= 0)
        PrintOptionHelp(id);
}

int32_t CCommandLineParser::FindTopic(const std::string& topic) const
{
    const auto found = Keywords.find(!topic.empty() && topic[0] == '-' ? topic.substr(1) : topic);
    return found == Keywords.end() ? -1 : found->second.Id;
}

} // namespace zyntexture
