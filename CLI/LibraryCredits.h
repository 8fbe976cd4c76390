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
    // The name of its shared object up to ".so" ("libz"), as the program's
    // dynamic section lists it; empty for a library compiled into the program.
    std::string SharedObject;
};

const std::vector<SLibraryCredit>& LibraryCredits();

// Prints the credit lines to standard output.
void PrintLibraryCredits();

} // namespace zyntexture
