// Naming for the C source writer.
#pragma once

#include <string>

namespace zyntexture {

// A valid C and C++ identifier made from a name: every byte other than a
// letter, digit or underscore becomes '_', a leading digit gets a '_' before
// it, two or more leading underscores are dropped, and a keyword of either
// language (alternative tokens such as "and" included), "main" or a macro
// that gcc or clang predefine on a common target, in any mode or with a
// common flag ("linux", "i386", "_WIN32", "_REENTRANT", "_OPENMP") gets a
// '_' after it; an empty name becomes "texture".
std::string MakeCIdentifier(const std::string& name);

} // namespace zyntexture
