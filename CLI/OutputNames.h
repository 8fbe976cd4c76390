// How every output file of a run is named.
#pragma once

#include <cstdint>
#include <string>

namespace zyntexture {

// The main output's path: the -o path as given (-legacyzyn too saves under
// it). Without -o: the first input without its extension, "_DIFF_" and the
// compared file's name in a difference run, then "_Out.zyn".
std::string MakeBaseOutputName(const std::string& firstInput, const std::string* outputPath,
                               const std::string* diffPath);

// Path of a list entry: the base name itself for the main entry, otherwise the
// entry's name joined before the extension ("out.ktx" -> "out_IBLDiffuse.ktx",
// "out" -> "out_IBLDiffuse").
std::string MakeEntryOutputPath(const std::string& baseName, const std::string& entryName);

// The surface-image name of -d: its own path, else the first input's name
// without extension plus "_Out.png".
std::string MakeSurfaceImageName(const std::string& firstInput, const std::string* decompressPath);

// One surface's file: stem, then "-Face_f", "-Array_a", "-Z_z" for non-zero
// indices in that order, then the extension text (with its dot).
std::string MakeSurfaceFileName(const std::string& stem, uint32_t arrayMember, uint32_t face, uint32_t slice,
                                const std::string& extensionText);

// The error for a -d name whose extension no image writer takes, or empty.
std::string CheckSurfaceImageName(const std::string& path);
// The error for a -o name that asks for a picture rather than a texture
// container, or empty.
std::string CheckOutputName(const std::string& path);
// The error for a -o name that -legacyzyn cannot be saved under, or empty:
// one whose extension asks for another container than ZYN. A .zyn name and
// one that saves as ZYN by default (no container extension) are fine.
std::string CheckLegacyOutputName(const std::string& path);
// True when the path is saved as ZYN only because its extension names no
// container ("out.xyz", "out", but not "out.zyn").
bool IsZYNByDefault(const std::string& path);

} // namespace zyntexture
