// The libraries the program links, credited in the banner: one line each,
// "<name> v<version>: <licence address>", in a fixed order. The versions are
// those the program was built against, taken from each library's own headers
// (or, where a header has none, from the package the build found).
#pragma once

#include <string>
#include <vector>

namespace zyntexture {

struct SLibraryCredit {
    std::string Name;
    std::string Version;
    std::string Licence;
    // The names of its shared objects up to ".so" or the version dash
    // ("libz", "libOpenEXR"), as the loader lists them for the program.
    std::vector<std::string> SharedObjects;
    // Its code is compiled into the program; a shared object of it may still
    // be named where the build links without dropping unused libraries.
    bool CompiledIn = false;
};

const std::vector<SLibraryCredit>& LibraryCredits();

// Prints the credit lines to standard output.
void PrintLibraryCredits();

} // namespace zyntexture
