// Callbacks of the configuration manager's observers; each has an empty default body so an
// observer overrides only what it needs. So far only the input-added callback.
// Threads: called synchronously on the GUI thread after the change is complete.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class NVTSConfigurationObserverInterface {
public:
    virtual void didAddInputWithIdentifier(size_t index, const std::string& identifier)
    {
        (void)index;
        (void)identifier;
    }

protected:
    ~NVTSConfigurationObserverInterface() = default;  // owned through their own pointers
};

using NVTSConfigurationObserverPtr = std::shared_ptr<NVTSConfigurationObserverInterface>;
