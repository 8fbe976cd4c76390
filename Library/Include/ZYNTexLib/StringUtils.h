// Byte-string helpers of the front end, also used by the texture library:
// case conversion, splitting, taking paths apart and formatting one number.
// None keeps state or fails; all are safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zyntexture {

// ASCII case mapping byte by byte; other bytes (UTF-8 included) pass unchanged.
std::string ToLowerCopy(std::string text);
std::string ToUpperCopy(std::string text);
void ToUpperInPlace(std::string& text);

// Splits at every byte of the separator set; always separators + 1 pieces,
// empty ones included. Scanning stops at the first zero byte.
std::vector<std::string> SplitString(const std::string& text, const std::string& separators);

// The text after the last '/' or '\\'.
std::string GetFileName(const std::string& path);
// The file name's extension without its dot, or defaultText when the file name
// has no dot or ends with one. Dots in folder names never count.
std::string GetFileExtension(const std::string& path, const std::string& defaultText = std::string());
// The path without the file name's last dot and what follows it.
std::string RemoveFileExtension(const std::string& path);

// Text taken from a file, made safe to put into a message line: every byte
// outside printable ASCII (control bytes such as a terminal's escape, DEL, and
// bytes from 0x80 up) becomes \xNN in lower-case hexadecimal, so nothing in a
// file can drive the terminal that shows the message; and only the first
// maxBytes bytes of the text are shown, "..." marking the cut. Printable text
// passes unchanged, so applying it twice changes nothing more.
std::string PrintableText(const std::string& text, size_t maxBytes = 64);

bool IsPowerOfTwo(uint32_t value);

// One unsigned value formatted into a C format text, e.g. ("-Face_%d", 3).
std::string FormatString(const char* format, uint32_t value);

} // namespace zyntexture
