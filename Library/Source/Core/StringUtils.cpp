/*
 * ASCII-only helpers for case conversion, splitting, file-name and extension parsing, escaping
 * text for display, and printf-style formatting of one uint32 value. The path helpers treat both
 * '/' and '\\' as separators, and a dot marks an extension only when it lies after the last
 * separator.
 */
#include "ZYNTexLib/StringUtils.h"

#include <cstdio>

namespace zyntexture {
namespace {

// Locale-independent: the front end's locale only ever maps ASCII letters.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Index of the first byte of the file name within the path.
size_t FileNameStart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

// Index of the file name's last dot, or npos.
size_t ExtensionDot(const std::string& path)
{
    const size_t dot = path.rfind('.');
    // A dot in a directory name is ignored: for "a.b/c" the dot at index 1 comes before the name
    // start at 4, so npos is returned.
    return dot == std::string::npos || dot < FileNameStart(path) ? std::string::npos : dot;
}

} // namespace

std::string ToLowerCopy(std::string text)
{
    for (char& c : text)
        c = AsciiLower(c);
    return text;
}

std::string ToUpperCopy(std::string text)
{
    ToUpperInPlace(text);
    return text;
}

void ToUpperInPlace(std::string& text)
{
    for (char& c : text)
        c = AsciiUpper(c);
}

std::vector<std::string> SplitString(const std::string& text, const std::string& separators)
{
    std::vector<std::string> pieces;
    const char* p = text.c_str();
    const char* start = p;
    for (; *p; ++p) {
        if (separators.find(*p) != std::string::npos) {
            pieces.emplace_back(start, p);
            start = p + 1;
        }
    }
    // The last piece is always added, so the result is never empty: "a,,b" split on "," gives "a",
    // "", "b", and "" gives one empty piece. Scanning stops at the first NUL byte.
    pieces.emplace_back(start, p);
    return pieces;
}

std::string GetFileName(const std::string& path)
{
    return SplitString(path, "/\\").back();
}

std::string GetFileExtension(const std::string& path, const std::string& defaultText)
{
    const size_t dot = ExtensionDot(path);
    // A trailing dot counts as no extension, so "file." returns defaultText.
    if (dot == std::string::npos || dot + 1 == path.size())
        return defaultText;
    return path.substr(dot + 1);
}

std::string RemoveFileExtension(const std::string& path)
{
    const size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string PrintableText(const std::string& text, size_t maxBytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // At most maxBytes input bytes are shown, followed by "..." if any were cut. Each
    // non-printable byte becomes \xHH, so a newline becomes \x0a.
    const size_t shown = text.size() < maxBytes ? text.size() : maxBytes;
    std::string out;
    out.reserve(shown + 3);
    for (size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    if (shown < text.size())
        out += "...";
    return out;
}

bool IsPowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

std::string FormatString(const char* format, uint32_t value)
{
    // The first call, with a null buffer, only measures the length. The second call writes into a
    // buffer with room for the terminator, which resize then drops.
    const int n = std::snprintf(nullptr, 0, format, value);
    if (n <= 0)
        return std::string();
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, value);
    out.resize(size_t(n));
    return out;
}

} // namespace zyntexture
