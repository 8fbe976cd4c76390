// PSNR regression floors of a lossy codec, kept in a CSV file next to its
// tests: one row per case with the case's key (its fields joined by commas),
// the colour floor and the alpha floor ('-' where the format keeps no alpha).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zyntest {

struct SPSNR {
    double Colour = 0, Alpha = -1; // -1: the format keeps no alpha
};

struct SPSNRCase {
    std::string Key;
    std::function<SPSNR()> Measure;
};

// Floors sit a little under the measured value so that only real losses fail.
inline double FloorBelow(double measured)
{
    return measured >= 99.0 ? 99.0 : std::floor(measured * 100.0) / 100.0 - 0.05;
}

// With the environment variable `regenerate` set, first rewrites the CSV from
// the measured cases under the comment lines of `header`. Then checks every
// case against its row.
inline void CheckPSNRFloors(const std::string& csv, const char* regenerate, const std::string& header,
                            const std::vector<SPSNRCase>& cases)
{
    if (std::getenv(regenerate)) {
        std::ofstream out(csv, std::ios::trunc);
        out << header;
        for (const SPSNRCase& c : cases) {
            const SPSNR m = c.Measure();
            char line[200];
            std::snprintf(line, sizeof(line), "%s,%.2f,", c.Key.c_str(), FloorBelow(m.Colour));
            out << line;
            if (m.Alpha < 0) {
                out << "-\n";
            } else {
                std::snprintf(line, sizeof(line), "%.2f\n", FloorBelow(m.Alpha));
                out << line;
            }
        }
        out.close();
        EXPECT_TRUE(out) << "could not write " << csv;
    }
    std::map<std::string, SPSNR> floors;
    std::ifstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t alpha = line.rfind(','), colour = line.rfind(',', alpha - 1);
        if (alpha == std::string::npos || colour == std::string::npos) {
            ADD_FAILURE() << "malformed row in " << csv << ": " << line;
            continue;
        }
        const std::string a = line.substr(alpha + 1);
        floors[line.substr(0, colour)] = {std::stod(line.substr(colour + 1, alpha - colour - 1)),
                                          a == "-" ? -1.0 : std::stod(a)};
    }
    EXPECT_EQ(floors.size(), cases.size()) << "floors missing or stale in " << csv;
    for (const SPSNRCase& c : cases) {
        SCOPED_TRACE(c.Key);
        const auto floor = floors.find(c.Key);
        if (floor == floors.end()) {
            ADD_FAILURE() << "no floor in " << csv;
            continue;
        }
        const SPSNR m = c.Measure();
        EXPECT_GE(m.Colour, floor->second.Colour);
        EXPECT_EQ(m.Alpha < 0, floor->second.Alpha < 0);
        if (floor->second.Alpha >= 0) {
            EXPECT_GE(m.Alpha, floor->second.Alpha);
        }
    }
}

} // namespace zyntest
