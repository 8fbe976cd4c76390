#include "CommandLineParser.h"

#include "ZYNTexLib/StringUtils.h"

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

bool CCommandLineParser::IsOptionToken(const std::string& token) const
{
    if (token.size() < 2 || token[0] != '-' || token[1] == ',')
        return false;
    // Right after an option that takes a parameter, a token that names no
    // option is that parameter: a negative number ("-10,5", "-.5") or a
    // list that starts with a minus ("-Z,+Z,-Y,+Y,-X,+X").
    const bool takesParameter = LastTokenWasOption && CurrentOption != -1 && CurrentKind != 0;
    return !takesParameter || Keywords.count(token.substr(1)) != 0;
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
    const auto found = Keywords.find(topic);
    if (found != Keywords.end())
        PrintOptionHelp(found->second.Id);
}

} // namespace zyntexture
