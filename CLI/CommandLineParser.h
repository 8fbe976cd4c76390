// The option parser of ZYNTexToolCLI: files every option token and its
// comma-split parameter token under the option's id and notes, in its log,
// every token it had to ignore. It never fails and knows nothing of meanings.
#pragma once

#include "OptionTable.h"

#include <map>
#include <string>
#include <vector>

namespace zyntexture {

class CCommandLineParser {
public:
    struct SKeyword {
        int32_t Id;
        int32_t Kind;
    };

    // Builds the keyword map and sets the character-type locale to UTF-8, so
    // case mapping never touches non-ASCII bytes and numbers keep a '.'.
    CCommandLineParser();

    // Classifies arguments 1 to count - 1 (argument 0, the program, is skipped).
    void Parse(int count, const char* const* arguments);

    // False for any id outside 0 to 42.
    bool IsPresent(int32_t id) const;

    // Empty topic: banner and option list. An option's keyword, with or
    // without its dash: its long help and usage (and the name lists for f
    // and q). Anything else prints nothing.
    void PrintHelp(const std::string& topic) const;
    // The id of the option a help topic names, with or without its dash; -1
    // when it names none.
    int32_t FindTopic(const std::string& topic) const;

    std::map<std::string, SKeyword> Keywords;
    std::vector<int32_t> Order;
    bool Present[eNumOptions] = {};
    std::vector<std::string> Parameters[eNumOptions];
    bool LastTokenWasOption = false;
    int32_t CurrentOption = -1;
    int32_t CurrentKind = 2;
    std::string Log;

private:
    bool IsOptionToken(const std::string& token) const;
    void ParseOptionToken(const std::string& token);
    void ParseParameterToken(const std::string& token, const std::string& previous);
};

// Arguments arrive as UTF-8 on this platform; the conversion keeps them as they are.
std::string WideToUTF8(const char* argument);

} // namespace zyntexture
