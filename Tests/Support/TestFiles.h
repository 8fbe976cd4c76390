// File helpers shared by the test programs. CTest runs test cases of one
// program in parallel processes, so every case writes under a name of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zyntest {

// A path in the test output folder, unique to the running test case:
// <suite>_<test>_<name>, with '/' in parameterised names replaced.
inline std::string OutputPath(const std::string& name)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = info ? std::string(info->test_suite_name()) + "_" + info->name() + "_" : std::string();
    for (char& c : unique)
        if (c == '/' || c == '\\')
            c = '_';
    return std::string(ZYN_TEST_OUTPUT_DIR) + "/" + unique + name;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same as text; empty when the file cannot be read.
inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The standard output of a shell command (add " 2>&1" for its errors too);
// empty when it cannot start. status, when given, receives pclose's result
// (-1 when the command could not start).
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, n);
    const int result = pclose(pipe);
    if (status)
        *status = result;
    return output;
}

} // namespace zyntest
