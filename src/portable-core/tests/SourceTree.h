// Files of the source tree, for test programs. CTest gives every test the tree's root in
// TESSARO_SOURCE_DIR, so paths are compiled in relative to it: no object names the folder the tree
// was checked out in, and the compiler cache serves every clone of it.
#pragma once

#include <cstdlib>
#include <string>

inline std::string SourceTreePath(const std::string& relative)
{
    const char* root = std::getenv("TESSARO_SOURCE_DIR");
    return std::string(root && *root ? root : ".") + "/" + relative;
}
