// One installed effect plug-in as the plug-in manager lists it.
// Threads: immutable once listed; read on the GUI thread.
#pragma once

#include <string>

class NVTSAudioPlugin {
public:
    NVTSAudioPlugin(const std::string& identifier, const std::string& name) : mIdentifier(identifier), mName(name) {}
    virtual ~NVTSAudioPlugin() = default;

    const std::string& GetIdentifier() const { return mIdentifier; }
    const std::string& GetName() const { return mName; }

private:
    std::string mIdentifier;
    std::string mName;
};
