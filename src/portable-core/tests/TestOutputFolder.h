// A test's own temporary folder for what it writes to be judged (sound files for sox, JSON for
// Python): removed after a passing test, kept after a failing one for a look, and then named on
// standard error. Nothing lands in the working folder of whoever runs the test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

class TestOutputFolder {
public:
    explicit TestOutputFolder(const std::string& prefix)
    {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / (prefix + "-XXXXXX")).string();
        if (!error && ::mkdtemp(pattern.data()))
            mPath = pattern;
        else
            ADD_FAILURE() << "no temporary folder from " << pattern;
    }
    ~TestOutputFolder()
    {
        if (mPath.empty())
            return;
        if (::testing::Test::HasFailure()) {
            std::fprintf(stderr, "files of the failed test kept in %s\n", mPath.c_str());
            return;
        }
        std::error_code error;
        std::filesystem::remove_all(mPath, error);
    }
    TestOutputFolder(const TestOutputFolder&) = delete;
    TestOutputFolder& operator=(const TestOutputFolder&) = delete;

    const std::filesystem::path& path() const { return mPath; }
    // A file in the folder.
    std::string file(const std::string& name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};
