// Running ZYNTexToolCLI as a child process and the fixture images it reads.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zyntest {

struct SRunResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs the program with the arguments in the given working directory.
// A non-zero address-space limit (bytes) is applied to the child, and so is a
// non-zero stack limit (bytes), which is also the size of every thread's stack.
SRunResult RunCLI(const std::vector<std::string>& arguments, const std::string& directory,
                  uint64_t addressLimit = 0, uint64_t stackLimit = 0);

// A fresh, empty directory below the test output folder, named for the test.
std::string MakeTestDirectory();

// Every file name in the directory, sorted.
std::vector<std::string> ListFiles(const std::string& directory);

bool FileExists(const std::string& path);
void WriteTextFile(const std::string& path, const std::string& text);

// An 8-bit PNG with a gradient that touches every low value; channels 1 to 4.
void WritePNG(const std::string& path, uint32_t width, uint32_t height, int channels);
// An 8-bit PNG of the given interleaved pixels.
void WritePNG(const std::string& path, uint32_t width, uint32_t height, int channels,
              const std::vector<uint8_t>& pixels);
// The 8-bit pixels WritePNG writes.
std::vector<uint8_t> PNGPixels(uint32_t width, uint32_t height, int channels);

// ImageMagick's convert and compare, by their full paths: an earlier convert
// on PATH may be a stand-in. MagickConvert runs convert with the arguments in
// the directory and fails the test when it fails.
inline const char* const kMagickConvert = "/usr/bin/convert";
inline const char* const kMagickCompare = "/usr/bin/compare";
void MagickConvert(const std::string& dir, const std::string& arguments);
// True when both ImageMagick programs above are on the machine.
bool MagickInstalled();

// The first number ImageMagick's compare prints for a metric, and the one in
// brackets (the value normalised to 0..1) when there is one; NaN for either
// it does not print.
struct SMagickValue {
    double Value = NAN;
    double Normalised = NAN;
};
SMagickValue ParseMagickValue(const std::string& text);
// compare's metric ("AE", "PAE", "PSNR", ...) of pictures a and b in dir.
SMagickValue MagickMetric(const std::string& dir, const std::string& metric, const std::string& a,
                          const std::string& b);

// Writes a small RGBA8 sRGB KTX 2.0 file with the library's writer; true when
// the library reads it back.
bool WriteKTX2Input(const std::string& path);

} // namespace zyntest
