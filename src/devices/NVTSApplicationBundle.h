// Where the program's bundle resources lie, and its folder in the system-wide application
// support folder ("<folder>/<company>/<product>"; the preferences open "Licenses" below it).
//
// Threads: static, no state; any thread.
#pragma once

#include <string>

class NVTSApplicationBundle {
public:
    // The resource's full path in the main bundle, or empty when missing. With an empty type a
    // name with an extension is looked up as its stem of that type (Licenses.txt: Licenses, txt).
    static std::string PathForBundleResource(const std::string& name, const std::string& type);
    static std::string PathForBundleResource(const std::string& name);
    // Empty when the system names no such folder; nothing is created.
    static std::string SystemApplicationSupportFolder();
};
