#pragma once
// The ARK capture kit's process: the application whose sound a session captures, named by its
// bundle identifier. Immutable; any thread.

#include <string>

class ARKProcess {
public:
    explicit ARKProcess(std::string bundleID) : bundleID_(std::move(bundleID)) {}  // initWithBundleID
    const std::string& bundleID() const { return bundleID_; }

private:
    const std::string bundleID_;
};
