// A fresh temporary folder per test, removed afterwards, with small file helpers.
#pragma once

#include "portable-core/files/PortableFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Owns the folder for the length of one test: the constructor makes it, the destructor removes it
// with its contents.
class TempFolder {
public:
    TempFolder()
    {
        // An empty TMPDIR counts as unset, so both cases fall back to /tmp.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/mixer-config-XXXXXX";
        // mkdtemp overwrites the X characters in place, so pattern holds the real name afterwards.
        // On failure mPath stays empty and the destructor deletes nothing.
        if (::mkdtemp(pattern.data()))
            mPath = pattern;
    }
    ~TempFolder()
    {
        if (!mPath.empty())
            NplFile_DeleteFolder(mPath);
    }
    // A copy would delete the same folder a second time.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline std::string readText(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    // The marker lets a test tell an absent file from an empty one, which reads as "".
    if (!stream)
        return "<missing>";
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << text;
}
