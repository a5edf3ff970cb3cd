#pragma once
// A capture session on one process, with its options. While a runner runs the session with the
// mute option set, the application is silent on the output device (its sound goes only to the
// io block). Immutable; any thread.

#include "capture-kit/ARKProcess.h"

#include <map>
#include <memory>
#include <string>

extern const char* const ARKProcessSessionOptionMuteKey;
using ARKProcessSessionOptions = std::map<std::string, bool>;

class ARKProcessSession {
public:
    // initWithProcess:options:
    ARKProcessSession(std::shared_ptr<ARKProcess> process, ARKProcessSessionOptions options)
        : process_(std::move(process)), options_(std::move(options)) {}
    const std::shared_ptr<ARKProcess>& process() const { return process_; }
    bool mutesProcess() const {
        auto it = options_.find(ARKProcessSessionOptionMuteKey);
        return it != options_.end() && it->second;
    }

private:
    const std::shared_ptr<ARKProcess> process_;
    const ARKProcessSessionOptions options_;
};
