// Names for the cases of parameterised suites, so that a failure reads
// "Cases/Validation.ReportsExactly/missing_input" instead of an index and a
// byte dump of the case struct. The last argument of INSTANTIATE_TEST_SUITE_P:
//   CaseName()                  the case's Name or name field, or the case
//                               itself when it is text or a list of words;
//   CaseNameFrom(&SCase::Field) that field (text, a list of words or a pixel
//                               format);
//   CaseNameFrom(function)      what the function gives for the case.
// Names keep letters and digits; every other run of characters becomes one
// '_'. A name given twice in one instantiation gets "__2", "__3", ...
#pragma once

#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zyntest {

// GoogleTest accepts letters, digits and '_' in a name, and no empty name.
// A '+' reads "plus", and a '-' that is no hyphen (before a digit, a space, a
// comma or the end) "minus", so that "-square +" and "-square -" differ.
inline std::string SanitisedCaseName(std::string_view text)
{
    std::string name;
    bool gap = false;
    const auto add = [&](std::string_view word) {
        if (gap)
            name += '_';
        name += word;
        gap = false;
    };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : ' ';
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c)) {
            add(std::string_view(&c, 1));
            continue;
        }
        if (c == '+' || (c == '-' && (isDigit(next) || next == ' ' || next == ','))) {
            gap = !name.empty();
            add(c == '+' ? "plus" : "minus");
        }
        gap = !name.empty();
    }
    return name.empty() ? "empty" : name;
}

// GoogleTest names the cases of an instantiation in one pass from index 0
// (a pass for each test of the suite), so the names seen are forgotten there.
inline std::string UniqueCaseName(const std::string& name, size_t index)
{
    static std::set<std::string> seen;
    if (index == 0)
        seen.clear();
    std::string unique = name;
    for (int n = 2; !seen.insert(unique).second; ++n)
        unique = name + "__" + std::to_string(n);
    return unique;
}

// "r8g8b8a8" for a channel list; the name -f takes, or else the display
// name, for an id; "id600" for an id without a row.
inline std::string PixelFormatLabel(zyntexture::ZYNTexLibPixelFormat format)
{
    if (zyntexture::IsCompressedFormat(format)) {
        const zyntexture::SPixelFormatDescriptor* row = zyntexture::FindPixelFormatDescriptor(format);
        if (row && row->EncodeName)
            return row->EncodeName;
        if (row && row->DisplayName)
            return row->DisplayName;
        return "id" + std::to_string(format);
    }
    std::string label;
    for (uint32_t i = 0; i < 4; ++i)
        if (zyntexture::ChannelLetterAt(format, i) != 0)
            label += char(zyntexture::ChannelLetterAt(format, i)) +
                     std::to_string(unsigned(zyntexture::ChannelWidthAt(format, i)));
    return label;
}

// The text a case is named after (see the top of the file).
template <typename T>
std::string CaseLabel(const T& value)
{
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, zyntexture::ZYNTexLibPixelFormat>) {
        return PixelFormatLabel(value);
    } else if constexpr (requires(const T& v) { v.Name; }) {
        return CaseLabel(value.Name);
    } else if constexpr (requires(const T& v) { v.name; }) {
        return CaseLabel(value.name);
    } else {
        static_assert(std::is_convertible_v<const typename T::value_type&, std::string_view>,
                      "name the case with CaseNameFrom");
        std::string words;
        for (const auto& word : value)
            words += std::string(word) + " ";
        return words;
    }
}

// Names a case by CaseLabel of what `label` (a member pointer or a function
// of the case) gives for it.
template <typename Label>
struct SCaseName {
    Label label;

    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        return UniqueCaseName(SanitisedCaseName(CaseLabel(std::invoke(label, info.param))), info.index);
    }
};

struct SWholeCase {
    template <typename Param>
    const Param& operator()(const Param& value) const
    {
        return value;
    }
};

inline SCaseName<SWholeCase> CaseName()
{
    return {};
}

template <typename Label>
SCaseName<Label> CaseNameFrom(Label label)
{
    return {std::move(label)};
}

} // namespace zyntest
