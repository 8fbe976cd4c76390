/*
 * Builds the table of libraries the program links, with each version taken from that library's
 * configuration headers or, where the code names no header value, from build-defined macros, and
 * prints it. LibraryCredits creates its data as function-local statics on its first call, so every
 * later call returns the same vector and its entries keep a fixed order. PrintLibraryCredits walks
 * that vector and writes one "name vversion: licence" line per entry.
 */
#include "LibraryCredits.h"

#include <Imath/ImathConfig.h>
#include <OpenEXR/OpenEXRConfig.h>
#include <fmt/core.h>
#include <jconfig.h>
#include <zlib.h>

#include <cstdio>

// The two levels make the argument expand before # is applied, so
// ZYN_STRINGIFY(LIBJPEG_TURBO_VERSION) yields the text of the unquoted version the header defines
// rather than the macro's own name.
#define ZYN_STRINGIFY2(x) #x
#define ZYN_STRINGIFY(x) ZYN_STRINGIFY2(x)

namespace zyntexture {

// Both statics are built on the first call, with C++11 guaranteeing a single initialisation even
// across threads; the returned reference stays valid for the rest of the program.
const std::vector<SLibraryCredit>& LibraryCredits()
{
    // fmt's version is one number, major * 10000 + minor * 100 + patch.
    static const std::string fmtVersion = std::to_string(FMT_VERSION / 10000) + "." +
                                          std::to_string(FMT_VERSION / 100 % 100) + "." +
                                          std::to_string(FMT_VERSION % 100);
    // The row order here is the printed order. fmtVersion is declared first because this list
    // copies it during initialisation; for example, FMT_VERSION 100201 gives 10, 2 and 1, so the
    // version reads "10.2.1". The two stb rows share the shared-object name "libstb" and set
    // CompiledIn.
    static const std::vector<SLibraryCredit> credits = {
        {"astc-encoder", ZYN_ASTCENC_VERSION, "https://github.com/ARM-software/astc-encoder/blob/main/LICENSE.txt",
         {"libastcenc"}},
        {"OpenEXR", OPENEXR_VERSION_STRING,
         "https://github.com/AcademySoftwareFoundation/openexr/blob/main/LICENSE.md",
         {"libOpenEXR", "libIex", "libIlmThread"}},
        {"Imath", IMATH_VERSION_STRING, "https://github.com/AcademySoftwareFoundation/Imath/blob/main/LICENSE.md",
         {"libImath"}},
        {"libjpeg-turbo", ZYN_STRINGIFY(LIBJPEG_TURBO_VERSION),
         "https://github.com/libjpeg-turbo/libjpeg-turbo/blob/main/LICENSE.md", {"libturbojpeg"}},
        {"zlib", ZLIB_VERSION, "https://zlib.net/zlib_license.html", {"libz"}},
        {"fmt", fmtVersion, "https://github.com/fmtlib/fmt/blob/master/LICENSE", {"libfmt"}},
        {"stb_image", ZYN_STB_IMAGE_VERSION, "https://github.com/nothings/stb/blob/master/LICENSE", {"libstb"}, true},
        {"stb_image_write", ZYN_STB_IMAGE_WRITE_VERSION, "https://github.com/nothings/stb/blob/master/LICENSE",
         {"libstb"}, true},
    };
    return credits;
}

void PrintLibraryCredits()
{
    // Each row's Name, Version and Licence must already be strings, since c_str() hands them to
    // printf's %s.
    for (const SLibraryCredit& credit : LibraryCredits())
        std::printf("%s v%s: %s\n", credit.Name.c_str(), credit.Version.c_str(), credit.Licence.c_str());
}

} // namespace zyntexture
