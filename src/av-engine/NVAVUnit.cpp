#include "av-engine/NVAVUnit.h"

const char* NVAVUnitStateToString(NVAVUnitState state)
{
    switch (state) {
    case NVAVUnitStateUninitialized: return "Uninitialized";
    case NVAVUnitStatePaused: return "Paused";
    case NVAVUnitStateRunning: return "Running";
    }
    return "???";
}

NVAVUnit::NVAVUnit(const std::string& friendlyName, KVCMap* properties, int32_t inputs, int32_t outputs)
    : NVAVObject(friendlyName, properties ? properties : GetMyObjectProperties()), m_inputCount(inputs),
      m_outputCount(outputs)
{
}

NVAVUnit::~NVAVUnit() = default;

KVCMap* NVAVUnit::GetMyObjectProperties()
{
    static KVCMap* const map = new KVCMap(*NVAVObject::GetMyObjectProperties());
    return map;
}

NVAVResult NVAVUnit::Init()
{
    StoreUnitState(NVAVUnitStatePaused);
    return NVAVResult::Ok;
}

void NVAVUnit::Deinit()
{
    StoreUnitState(NVAVUnitStateUninitialized);
}

void NVAVUnit::SetOwner(std::weak_ptr<NVAVUnit> owner)
{
    m_owner = std::move(owner);
}

std::string NVAVUnit::GetOwnerName() const
{
    const auto owner = m_owner.lock();
    return owner ? owner->GetFriendlyName() : "(not owned)";
}
