// Opening files by UTF-8 path. On this platform paths are bytes, so the UTF-8
// text goes to the C library and the standard streams unchanged.
#pragma once

#include <fstream>
#include <string>

namespace zyntexture {

inline void OpenFileStreamUtf8(std::fstream& stream, const std::string& utf8Path, std::ios::openmode mode)
{
    stream.open(utf8Path, mode);
}

} // namespace zyntexture
