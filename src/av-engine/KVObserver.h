// Observers of typed properties and their registrations.
//
// Threads: observers are called on the thread that changed the property, with the property's
// observer lock held (see NVAVObject).
#pragma once

#include "av-engine/NVAVPropertyTypes.h"

#include <memory>

class KVCProperty;

class KVObserver {
public:
    virtual ~KVObserver() = default;
    // After a change; the changed property's descriptor is given to weak registrations.
    virtual void UpdateObserver(NVAVObjectID, NVAVPropertyKVPair, KVCProperty*) {}
    // Plain and shared registrations receive this form; by default it calls the first with no descriptor.
    virtual void UpdateObserver(NVAVObjectID objectID, NVAVPropertyKVPair pair)
    {
        UpdateObserver(std::move(objectID), std::move(pair), nullptr);
    }
};

// One registration: exactly one of the three references is set.
struct KVOItem {
    KVObserver* observer = nullptr;  // not owning
    std::shared_ptr<KVObserver> sharedObserver;
    std::weak_ptr<KVObserver> weakObserver;
};
