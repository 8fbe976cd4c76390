/*
 * Turns the text parameters of -f into values: an encode-format name or a channel list such as
 * "r5g6b5" becomes a pixel format, a type name its index, and a colour-space name its code.
 * Channel lists are read by ScanChannelList, which steps through letter and width fields with
 * ReadWidthAt. ParseChannelList then checks the widths and letters, and HasMoreThanFourChannels
 * rescans what is left after a full four-channel list.
 */
#include "PixelFormatNames.h"

#include "FormatNames.h"
#include "NumberParsing.h"
#include "ZYNTexLib/StringUtils.h"

#include <iterator>
#include <set>

namespace zyntexture {

namespace {

// The only letters ParseChannelList accepts as channel names.
const std::set<char>& ChannelLetters()
{
    static const std::set<char> letters = {'r', 'g', 'b', 'a', 'l', 'i', 'x', 'd', 's'};
    return letters;
}

// Reads "%u" at pos (blanks and a sign allowed) and moves pos past it.
bool ReadWidthAt(const std::string& text, size_t& pos, uint32_t& width)
{
    size_t i = pos;
    // Skips a space and \t through \r before the sign, as "%u" does.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    // As "%u" reads it: a minus wraps, a magnitude too large for 32 bits
    // saturates (either is far too wide for a channel).
    const bool negative = i > pos && text[i - 1] == '-';
    int64_t magnitude = 0;
    // Any digit run that fails to read (too long for 64 bits) or exceeds 32 bits saturates.
    // Example: "-3" wraps to 4294967293, which the later width > 32 test refuses.
    if (!ReadInteger(text.substr(i, end - i), {0, INT64_MAX}, magnitude) || magnitude > int64_t(UINT32_MAX))
        width = UINT32_MAX;
    else
        width = negative ? 0u - uint32_t(magnitude) : uint32_t(magnitude);
    pos = end;
    return true;
}

// The "%c%u%c%u%c%u%c%u" reading of a channel list: the number of fields
// assigned; pos ends after the last byte read.
int ScanChannelList(const std::string& text, char letters[4], uint32_t widths[4], size_t& pos)
{
    int assigned = 0;
    pos = 0;
    for (int channel = 0; channel < 4; ++channel) {
        if (pos >= text.size())
            break;
        // The letter is taken as it is, even a digit or blank. Letters and widths count
        // separately, so an odd total means a letter with no width after it.
        letters[channel] = text[pos++];
        ++assigned;
        if (!ReadWidthAt(text, pos, widths[channel]))
            break;
        ++assigned;
    }
    return assigned;
}

bool ParseChannelList(const std::string& text, ZYNTexLibPixelFormat& pixelFormat)
{
    char letters[4] = {0, 0, 0, 0};
    uint32_t widths[4] = {0, 0, 0, 0};
    size_t end = 0;
    const int assigned = ScanChannelList(ToLowerCopy(text), letters, widths, end);
    // Text after the last channel would be a fifth channel, or nothing that
    // names one: neither is stored.
    if (assigned % 2 != 0 || end != text.size())
        return false;
    // Unscanned positions stay 0, so summing all four is safe. Each width is at most 32, so the
    // sum cannot overflow. Example: "r5g6b5" sums to 16 and passes; "r5g6b6" sums to 17 and is
    // refused.
    uint32_t sum = 0;
    for (uint32_t width : widths) {
        if (width > 32)
            return false;
        sum += width;
    }
    if (sum % 8 != 0)
        return false;
    // Empty text would give zero channels, but ParsePixelFormat refuses it before this is reached.
    const int channels = assigned / 2;
    for (int c = 0; c < channels; ++c) {
        // A channel without bits holds nothing: "r0" is no format.
        if (widths[c] == 0 || !ChannelLetters().count(letters[c]))
            return false;
        for (int earlier = 0; earlier < c; ++earlier)
            if (letters[earlier] == letters[c])
                return false;
    }
    // Unused positions pass letter 0 and width 0.
    pixelFormat = MakePixelFormat(letters[0], letters[1], letters[2], letters[3], uint8_t(widths[0]),
                                  uint8_t(widths[1]), uint8_t(widths[2]), uint8_t(widths[3]));
    return true;
}

} // namespace

bool HasMoreThanFourChannels(const std::string& text)
{
    char letters[4] = {0, 0, 0, 0};
    uint32_t widths[4] = {0, 0, 0, 0};
    size_t end = 0;
    const std::string lower = ToLowerCopy(text);
    // Only a complete four-channel list with text left after it can have a fifth channel.
    if (ScanChannelList(lower, letters, widths, end) != 8 || end == text.size())
        return false;
    char letter[4] = {0, 0, 0, 0};
    uint32_t width[4] = {0, 0, 0, 0};
    size_t next = 0;
    // The rest is a fifth channel when it scans as a letter and a width.
    return ScanChannelList(lower.substr(end), letter, width, next) >= 2;
}

bool ParsePixelFormat(const std::string& text, ZYNTexLibPixelFormat& pixelFormat)
{
    if (text.empty())
        return false;
    // Names are looked up upper-cased, so any case matches; anything else is tried as a channel
    // list.
    const auto named = kEncodeFormatNames.find(ToUpperCopy(text));
    if (named != kEncodeFormatNames.end()) {
        pixelFormat = ZYNTexLibPixelFormat(uint32_t(named->second));
        return true;
    }
    return ParseChannelList(text, pixelFormat);
}

uint32_t ParseVariableType(const std::string& text)
{
    // NumVarTypes doubles as the no-match result.
    if (text.empty())
        return NumVarTypes;
    for (uint32_t type = 0; type < NumVarTypes; ++type)
        if (text == kVariableTypeNames[type])
            return type;
    return NumVarTypes;
}

const std::map<std::string, uint32_t>& ColourSpaceNames()
{
    static const std::map<std::string, uint32_t> names = {
        {"lrgb", eLinearRGB}, {"srgb", esRGB}, {"bt601", eBT601}, {"bt709", eBT709}, {"bt2020", eBT2020},
    };
    return names;
}

bool IsValidSizeForFormat(ZYNTexLibPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t depth)
{
    uint32_t bx = 1, by = 1, bz = 1;
    GetBlockDimensions(pixelFormat, bx, by, bz);
    // A zero block dimension is treated as 1, which keeps the modulo from dividing by zero.
    // Example with 4x4 blocks: a width of 8 passes, 6 fails the multiple test, and 2 is smaller
    // than a block.
    bx = bx ? bx : 1;
    by = by ? by : 1;
    bz = bz ? bz : 1;
    return width >= bx && height >= by && depth >= bz && width % bx == 0 && height % by == 0 &&
           depth % bz == 0;
}

const char* ChannelNameWord(uint32_t name)
{
    static const char* const kWords[] = {nullptr, "red", "green", "blue", "alpha", "luminance", "intensity", "depth",
                                         "stencil"};
    // Index 0 and any name past the table give null.
    return name < std::size(kWords) ? kWords[name] : nullptr;
}

std::string WordList(const std::vector<std::string>& words)
{
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    return text;
}

} // namespace zyntexture
