// Files of the source and build trees, for test and benchmark programs. No object names the
// folder the tree was checked out or built in, so the compiler cache serves every clone of it:
// source files are compiled in relative to the root, which CTest gives every test in
// TESSARO_SOURCE_DIR; built files (modules, bundles) relative to the program's own folder
// (tessaro_path_from_program).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string SourceTreePath(const std::string& relative)
{
    const char* root = std::getenv("TESSARO_SOURCE_DIR");
    return std::string(root && *root ? root : ".") + "/" + relative;
}

inline std::string PathFromProgram(const std::string& relative)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / relative).lexically_normal().string();
}
