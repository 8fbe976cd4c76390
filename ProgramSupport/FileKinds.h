// The kinds of file the programs tell apart by a name's extension, to refuse
// an output name that asks for a kind they do not write. The library decides
// what it saves under each extension; TexelPacker, which does not link the
// library, reads the same lists here, and a test keeps them equal to the
// library's.
#pragma once

#include <string>
#include <vector>

namespace zyntexture {

// The extension of a path's file name, lower case and without the dot; empty
// for a name without one (a dot in a folder name does not count).
std::string LowerFileExtension(const std::string& path);

// The extensions under which the library saves a texture container other
// than ZYN, in the library's table order.
const std::vector<std::string>& SavedContainerExtensions();
// The extensions of the pictures the library writes, in its table order.
const std::vector<std::string>& WrittenPictureExtensions();
// The extensions of the pictures the library reads and no writer makes.
const std::vector<std::string>& ReadOnlyPictureExtensions();

} // namespace zyntexture
