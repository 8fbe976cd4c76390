// Naming for the C source writer.
#pragma once

#include <string>

namespace zyntexture {

// A valid C and C++ identifier made from a name: every byte other than a
// letter, digit or underscore becomes '_', a leading digit gets a '_' before
// it, a keyword of either language (alternative tokens such as "and"
// included) or "main" a '_' after it; an empty name becomes "texture".
std::string MakeCIdentifier(const std::string& name);

} // namespace zyntexture
