// Told that the inputs or outputs of the active configuration or of the system may have
// changed. Registered with the configuration manager as weak pointers.
// Threads: called on the GUI thread.
#pragma once

#include <memory>

class NVTSSystemAudioObserverInterface {
public:
    virtual void systemInputsChanged() {}
    virtual void systemOutputsChanged() {}

protected:
    ~NVTSSystemAudioObserverInterface() = default;
};

using NVTSSystemAudioObserverPtr = std::weak_ptr<NVTSSystemAudioObserverInterface>;
