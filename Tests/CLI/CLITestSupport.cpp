/*
 * Helpers for command-line tests. RunCLI forks and execs the built CLI inside a test directory,
 * with optional address-space and stack limits, and captures stdout and stderr through temporary
 * files that it reads back and deletes. MakeTestDirectory gives each test a fresh, empty directory
 * named after the current gtest suite and test, so it must run inside a test. The other helpers
 * write PNG, text and KTX2 inputs there, or call ImageMagick's convert and compare from that
 * directory and parse their output.
 */
#include "CLITestSupport.h"
#include "TestFiles.h"

#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace zyntest {

SRunResult RunCLI(const std::vector<std::string>& arguments, const std::string& directory, uint64_t addressLimit,
                  uint64_t stackLimit)
{
    const std::string outPath = directory + "/.stdout";
    const std::string errPath = directory + "/.stderr";
    std::vector<char*> argv;
    std::string program = ZYN_CLI_PATH;
    argv.push_back(program.data());
    // execv needs non-const char pointers, so they point into these copies and into program, which
    // must stay alive until execv.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The files are opened before chdir, so a relative directory still resolves from the
        // parent's working directory. Exit code 127 marks a failed setup or exec, which the parent
        // cannot tell apart from the CLI itself exiting with 127.
        if (out < 0 || err < 0 || chdir(directory.c_str()) != 0)
            _exit(127);
        // A zero limit keeps the inherited one. Soft and hard limits are set equal, so the CLI
        // cannot raise them.
        if (addressLimit) {
            const rlimit limit = {addressLimit, addressLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (stackLimit) {
            const rlimit limit = {stackLimit, stackLimit};
            setrlimit(RLIMIT_STACK, &limit);
        }
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    SRunResult result;
    int status = 0;
    // A run that hangs is killed after two minutes and reported as status -1.
    for (int waited = 0; child > 0; ++waited) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            // Status is only set on a normal exit. A child killed by a signal keeps the default
            // status, the same as a timeout.
            if (WIFEXITED(status))
                result.Status = WEXITSTATUS(status);
            break;
        }
        if (done < 0)
            break;
        // The limit is 120000 polls about 1 ms apart, which is roughly two minutes.
        if (waited == 120000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(1000);
    }
    result.Out = ReadFileText(outPath);
    result.Err = ReadFileText(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

std::string MakeTestDirectory()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // A parameterised suite name such as "Inst/Suite" would otherwise give a nested directory.
    std::replace(name.begin(), name.end(), '/', '_');
    const fs::path directory = fs::path(ZYN_TEST_OUTPUT_DIR) / "CLI" / name;
    // Clearing the directory first stops files from an earlier run showing up in ListFiles.
    fs::remove_all(directory);
    fs::create_directories(directory);
    return directory.string();
}

std::vector<std::string> ListFiles(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // directory_iterator order is unspecified, so sorting makes comparisons deterministic.
    std::sort(names.begin(), names.end());
    return names;
}

bool FileExists(const std::string& path)
{
    return fs::exists(path);
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> PNGPixels(uint32_t width, uint32_t height, int channels)
{
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 7 + i / 13) & 0xFF);
    return pixels;
}

void WritePNG(const std::string& path, uint32_t width, uint32_t height, int channels)
{
    WritePNG(path, width, height, channels, PNGPixels(width, height, channels));
}

void WritePNG(const std::string& path, uint32_t width, uint32_t height, int channels,
              const std::vector<uint8_t>& pixels)
{
    // Rows are tightly packed, with a stride of width * channels.
    stbi_write_png(path.c_str(), int(width), int(height), channels, pixels.data(), int(width) * channels);
}

void MagickConvert(const std::string& dir, const std::string& arguments)
{
    // In a void helper, a failing ASSERT_EQ returns only from this function, not from the calling
    // test.
    const std::string command = "cd " + dir + " && " + kMagickConvert + " " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

bool MagickInstalled()
{
    return std::ifstream(kMagickConvert).good() && std::ifstream(kMagickCompare).good();
}

SMagickValue ParseMagickValue(const std::string& text)
{
    SMagickValue v;
    v.Value = std::strtod(text.c_str(), nullptr);
    const size_t bracket = text.find('(');
    // For text like "1234 (0.0188)", Value is 1234 and Normalised is 0.0188. Without a '(',
    // Normalised keeps its default.
    if (bracket != std::string::npos)
        v.Normalised = std::strtod(text.c_str() + bracket + 1, nullptr);
    return v;
}

SMagickValue MagickMetric(const std::string& dir, const std::string& metric, const std::string& a,
                          const std::string& b)
{
    // compare prints the metric on stderr, hence 2>&1. The "null:" output discards the difference
    // image.
    return ParseMagickValue(RunCommand("cd " + dir + " && " + kMagickCompare + " -metric " + metric + " " + a + " " +
                                       b + " null: 2>&1"));
}

namespace {

zyntexture::CZYNTexture SmallTexture()
{
    using namespace zyntexture;
    // A 4x4 RGBA8 image holds 64 bytes, filled with 0 to 63.
    CZYNTexture texture(CZYNTextureHeader(PixelFormats::RGBA8, 4, 4, eLinearRGB, UnsignedByteNorm));
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t(i);
    return texture;
}

} // namespace

bool WriteKTX2Input(const std::string& path)
{
    zyntexture::CZYNTexture texture = SmallTexture();
    texture.SetColourSpace(zyntexture::esRGB);
    {
        // The inner scope closes the stream, so the file is complete before it is read back.
        std::ofstream stream(path, std::ios::binary);
        if (!texture.WriteKTX2File(stream))
            return false;
    }
    // The write only counts as successful if reading the file back gives identical pixel data.
    return zyntexture::CZYNTexture(path).Data == texture.Data;
}

} // namespace zyntest
