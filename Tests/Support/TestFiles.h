// File helpers shared by the test programs. CTest runs test cases of one
// program in parallel processes, so every case writes under a name of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace zyntest
