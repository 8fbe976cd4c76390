// Helpers of the TexelPacker tests: running a program with its output captured,
// a small KTX 1.1 reader that checks the file's layout, file and fixture helpers.
#pragma once

#include "ZYNTexLib/SaveTransaction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace packertest {

namespace fs = std::filesystem;

// The program under test, built beside the tests.
inline const std::string kPacker = TEXELPACKER_PATH;

inline std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct SRunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs program with args in directory, stdout and stderr captured in files
// there. A non-zero fileSizeLimit caps the size of the files the program may
// write: with SIGXFSZ ignored writes past it fail with EFBIG, otherwise the
// write past it brings the program SIGXFSZ, a signal in the middle of a write.
inline SRunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const fs::path& directory, rlim_t fileSizeLimit = 0, bool ignoreSIGXFSZ = true)
{
    const fs::path outPath = directory / "run_stdout.txt";
    const fs::path errPath = directory / "run_stderr.txt";
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(directory.c_str()) != 0)
            _exit(126);
        if (fileSizeLimit != 0) {
            signal(SIGXFSZ, ignoreSIGXFSZ ? SIG_IGN : SIG_DFL);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    SRunResult result;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    return result;
}

// Replaces each log line's prefix "[date time.ms] [texture_tool] [level] " by
// "info: " or "error: "; every other line (the usage text) stays as it is.
inline std::string StripLogPrefixes(const std::string& out)
{
    static const std::regex prefix(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[texture_tool\] \[(info|error)\] )",
                                   std::regex::multiline);
    return std::regex_replace(out, prefix, "$1: ");
}

// A KTX 1.1 file as read by ParseKtx1: the header fields, the key/value bytes
// and, per level, its imageSize and the bytes of its images (cube padding and
// MIP padding dropped).
struct SKtx1File {
    uint32_t endianness = 0;
    uint32_t glType = 0;
    uint32_t glTypeSize = 0;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0;
    uint32_t glBaseInternalFormat = 0;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    uint32_t pixelDepth = 0;
    uint32_t numberOfArrayElements = 0;
    uint32_t numberOfFaces = 0;
    uint32_t numberOfMipmapLevels = 0;
    std::vector<uint8_t> keyValueData;
    struct SLevel {
        uint32_t imageSize = 0;
        std::vector<uint8_t> images;
    };
    std::vector<SLevel> levels;
};

inline uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t Pad4(uint64_t size)
{
    return uint32_t((4 - size % 4) % 4);
}

// Reads a little-endian KTX 1.1 file. Fails (nullopt) on a wrong identifier,
// a truncated file or bytes left over after the last level.
inline std::optional<SKtx1File> ParseKtx1(const std::vector<uint8_t>& bytes)
{
    static const uint8_t kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() < 64 || std::memcmp(bytes.data(), kIdentifier, 12) != 0)
        return std::nullopt;
    SKtx1File file;
    uint32_t* fields[] = {&file.endianness,       &file.glType,         &file.glTypeSize,
                          &file.glFormat,         &file.glInternalFormat, &file.glBaseInternalFormat,
                          &file.pixelWidth,       &file.pixelHeight,    &file.pixelDepth,
                          &file.numberOfArrayElements, &file.numberOfFaces, &file.numberOfMipmapLevels};
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = LoadU32(bytes.data() + 12 + 4 * i);
    const uint32_t keyValueBytes = LoadU32(bytes.data() + 60);
    size_t at = 64;
    if (bytes.size() - at < keyValueBytes)
        return std::nullopt;
    file.keyValueData.assign(bytes.begin() + long(at), bytes.begin() + long(at + keyValueBytes));
    at += keyValueBytes;

    const bool nonArrayCube = file.numberOfFaces == 6 && file.numberOfArrayElements == 0;
    const uint32_t levelCount = std::max(1u, file.numberOfMipmapLevels);
    for (uint32_t level = 0; level < levelCount; ++level) {
        if (bytes.size() - at < 4)
            return std::nullopt;
        SKtx1File::SLevel entry;
        entry.imageSize = LoadU32(bytes.data() + at);
        at += 4;
        const uint32_t chunks = nonArrayCube ? 6 : 1;
        const uint64_t chunkBytes = entry.imageSize + (nonArrayCube ? Pad4(entry.imageSize) : 0);
        for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
            if (bytes.size() - at < chunkBytes)
                return std::nullopt;
            entry.images.insert(entry.images.end(), bytes.begin() + long(at),
                                bytes.begin() + long(at + entry.imageSize));
            at += chunkBytes;
        }
        const uint32_t mipPadding = Pad4(chunks * chunkBytes);
        if (bytes.size() - at < mipPadding)
            return std::nullopt;
        at += mipPadding;
        file.levels.push_back(std::move(entry));
    }
    if (at != bytes.size())
        return std::nullopt;
    return file;
}

// Drops the padding at the end of each row: rows of paddedRow bytes become rows
// of rowBytes bytes.
inline std::vector<uint8_t> UnpadRows(const std::vector<uint8_t>& padded, size_t rowBytes, size_t paddedRow)
{
    std::vector<uint8_t> tight;
    for (size_t at = 0; at + paddedRow <= padded.size(); at += paddedRow)
        tight.insert(tight.end(), padded.begin() + long(at), padded.begin() + long(at + rowBytes));
    return tight;
}

// Distinct bytes for every texel of every image, so that a swapped row, face or
// level shows.
inline std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

// A fresh, empty directory for one test below the test output folder.
inline fs::path FreshTestDirectory()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("TexelPacker_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    const fs::path directory = fs::path(ZYN_TEST_OUTPUT_DIR) / name;
    fs::remove_all(directory);
    fs::create_directories(directory);
    return directory;
}

} // namespace packertest
