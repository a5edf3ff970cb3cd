/*
 * Announces a change by setting one integer property, which informs the KVObservers registered on
 * it. That property sits in a table built on first use and shared by all instances; attaching and
 * detaching look it up there, while NotifyChanges sets it by name on this object.
 */
#include "devices/NVTSDeviceObserverBase.h"

#include "av-engine/KVCMap.h"

NVTSDeviceObserverBase::NVTSDeviceObserverBase(const std::string& friendlyName)
    : NVAVObject(friendlyName, GetMyObjectProperties()),
      mNotification(std::make_unique<NVTSDeviceNotification>(NVTSDeviceNotificationNone))
{
}

NVTSDeviceObserverBase::~NVTSDeviceObserverBase() = default;

KVCMap* NVTSDeviceObserverBase::GetMyObjectProperties()
{
    static KVCMap* const map = [] {
        // Starts from a copy of the base class's table, so the added property does not show up on
        // other engine objects.
        auto* table = new KVCMap(*NVAVObject::GetMyObjectProperties());
        table->Add(new KVCIntProperty<NVTSDeviceObserverBase, int>(kDeviceObserverNotification, nullptr,
                                                                    &NVTSDeviceObserverBase::DeviceObserverChange));
        return table;
    }();
    return map;
}

void NVTSDeviceObserverBase::SetEnabled(bool value)
{
    enabled = value;
}

NVAVResult NVTSDeviceObserverBase::AttachObserver(KVObserver* observer)
{
    KVCProperty* property = GetMyObjectProperties()->Find(kDeviceObserverNotification);
    if (!property)
        return NVAVResult(-13);
    KVOItem item;
    item.observer = observer;
    property->AddObserver(item);
    return NVAVResult(1);
}

NVAVResult NVTSDeviceObserverBase::DetachObserver(KVObserver* observer)
{
    KVCProperty* property = GetMyObjectProperties()->Find(kDeviceObserverNotification);
    if (!property)
        return NVAVResult(-13);
    // Only the observer pointer is filled in, so it must be the one that was attached.
    KVOItem item;
    item.observer = observer;
    property->RemoveObserver(item);
    return NVAVResult(1);
}

void NVTSDeviceObserverBase::SetNotification(NVTSDeviceNotification kind)
{
    *mNotification = kind;
}

void NVTSDeviceObserverBase::NotifyChanges()
{
    // A change announced while disabled is dropped, not kept for later.
    if (enabled)
        SetIntProperty(kDeviceObserverNotification, *mNotification, true);
}
