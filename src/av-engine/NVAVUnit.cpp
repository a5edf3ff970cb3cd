#include "av-engine/NVAVUnit.h"

#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVFilter.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVSink.h"
#include "av-engine/NVAVSource.h"
#include "av-engine/NVAVUnitConstants.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "av-engine/NVAVUnitOutputPin.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/threads/CNplThreadMutexLock.h"
#include "portable-core/threads/NplDispatchQueue.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <exception>
#include <thread>

NPL_DBG_MODULE("NVAVUnit");

namespace {
constexpr int64_t kReinitPauseMicroseconds = 100000;

void SleepMicroseconds(int64_t microseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}
}  // namespace

void (*NVAVUnit::sSleepMicroseconds)(int64_t) = SleepMicroseconds;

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
      m_outputCount(outputs),
      m_reinitQueue(std::make_unique<NplDispatchQueue>("NVAVUnit - DPQ ReinitAsync (" + friendlyName + ")", 1))
{
}

NVAVUnit::~NVAVUnit()
{
    // Queued re-initialisations refer to this unit: stop them before anything else goes.
    m_reinitQueue.reset();
}

KVCMap* NVAVUnit::GetMyObjectProperties()
{
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVObject::GetMyObjectProperties());
        table->Add(new KVCBoolProperty<NVAVUnit>(kNVAVPropCmdDumpPinStatistics, &NVAVUnit::SetDumpPinStatistics,
                                                 nullptr));
        table->Add(new KVCBoolProperty<NVAVUnit>(kNVAVPropCmdResetPinStatistics, &NVAVUnit::SetResetPinStatistics,
                                                 nullptr));
        table->Add(new KVCBoolProperty<NVAVUnit>(kNVAVPropUnitPauseState, &NVAVUnit::SetPaused, &NVAVUnit::IsPaused));
        table->Add(new KVCBoolProperty<NVAVUnit>(kNVAVPropDeviceDisablePolling, &NVAVUnit::SetPollingDisabled,
                                                 &NVAVUnit::IsPollingDisabled));
        table->Add(new KVCBoolProperty<NVAVUnit>(kNVAVPropUnitVerboseLogging, &NVAVUnit::SetVerboseLogging,
                                                 &NVAVUnit::IsVerboseLogging));
        table->Add(new KVCBoolProperty<NVAVUnit>(kNVAVPropUnitPreserveBuffer, &NVAVUnit::SetPreserveBuffer,
                                                 &NVAVUnit::IsPreserveBuffer));
        table->Add(new KVCDoubleProperty<NVAVUnit>(kNVAVPropPinInput0FramerateFps, nullptr,
                                                   &NVAVUnit::GetPinIn0FramerateFps));
        table->Add(new KVCStringProperty<NVAVUnit>(kNVAVPropPinOutput0ConnectedTo, nullptr,
                                                   &NVAVUnit::GetConnectedPinOut0));
        table->Add(new KVCStringProperty<NVAVUnit>(kNVAVPropPinOutput1ConnectedTo, nullptr,
                                                   &NVAVUnit::GetConnectedPinOut1));
        table->Add(new KVCStringProperty<NVAVUnit>(kNVAVPropPinOutput2ConnectedTo, nullptr,
                                                   &NVAVUnit::GetConnectedPinOut2));
        return table;
    }();
    return map;
}

NVAVResult NVAVUnit::Init()
{
    return InitUnit(PinTypeThreaded, PinTypePassthrough);
}

NVAVResult NVAVUnit::InitUnit(NVAVPinType inputType, NVAVPinType outputType)
{
    try {
        auto self = std::dynamic_pointer_cast<NVAVUnit>(weak_from_this().lock());
        if (!self)
            throw std::runtime_error("unit <" + GetFriendlyName() + "> is not held by a shared reference");
        {
            CNplThreadMutexLock lock(m_inputPinMutex);
            for (int32_t i = 0; i < m_inputCount; ++i) {
                auto pin = std::make_shared<NVAVUnitInputPin>(i, self, inputType);
                pin->Init();
                m_inputPins.push_back(std::move(pin));
            }
        }
        {
            CNplThreadMutexLock lock(m_outputPinMutex);
            for (int32_t i = 0; i < m_outputCount; ++i) {
                auto pin = std::make_shared<NVAVUnitOutputPin>(i, self, outputType);
                pin->Init();
                m_outputPins.push_back(std::move(pin));
            }
        }
        return NVAVResult::Ok;
    } catch (const std::exception& e) {
        NPL_ERR("NVAVUnit::InitUnit() failed with %s", e.what());
        return NVAVResult::ErrUnknown;
    }
}

void NVAVUnit::Deinit()
{
    StoreUnitState(NVAVUnitStateUninitialized);
    {
        CNplThreadMutexLock lock(m_outputPinMutex);
        for (auto& pin : m_outputPins)
            pin->Deinit();
        m_outputPins.clear();
    }
    {
        CNplThreadMutexLock lock(m_inputPinMutex);
        for (auto& pin : m_inputPins)
            pin->Deinit();
        m_inputPins.clear();
    }
    std::list<std::shared_ptr<NVAVUnit>> children;
    {
        CNplThreadMutexLock lock(m_unitMutex);
        children.swap(m_children);
    }
    for (auto& child : children) {
        if (child->IsOwnedBy(*this))
            NVAVManager::GetNVAVManager()->RemoveUnit(child);
        child->Deinit();
    }
}

NVAVResult NVAVUnit::SetUnitState(NVAVUnitState state)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    if (state == GetUnitState())
        return NVAVResult::OkNoDataChanged;

    std::vector<std::shared_ptr<NVAVUnit>> ordered;
    {
        CNplThreadMutexLock lock(m_unitMutex);
        std::vector<std::shared_ptr<NVAVUnit>> sources, sinks, filters, processors;
        for (const auto& child : m_children) {
            if (dynamic_cast<NVAVSource*>(child.get()))
                sources.push_back(child);
            else if (dynamic_cast<NVAVSink*>(child.get()))
                sinks.push_back(child);
            else if (auto* filter = dynamic_cast<NVAVFilter*>(child.get()))
                (filter->GetFilterType() == NVAVFilterTypeProcessor ? processors : filters).push_back(child);
            else
                NPL_ERR("<%s> child <%s> is neither a source, a sink nor a filter", GetFriendlyName().c_str(),
                        child->GetFriendlyName().c_str());
        }
        for (auto* group : {&sources, &sinks, &filters, &processors})
            ordered.insert(ordered.end(), group->begin(), group->end());
        if (state == NVAVUnitStatePaused && ordered.size() >= 2)
            std::reverse(ordered.begin(), ordered.end());
    }

    NVAVResult result = NVAVResult::Ok;
    for (const auto& child : ordered) {
        NVAVResult childResult = NVAVResult::ErrInvalidState;
        if (state == NVAVUnitStatePaused || state == NVAVUnitStateRunning)
            childResult = child->SetUnitState(state);
        if (!childResult.Succeeded()) {
            childResult.LogError("<%s> Set child unit <%s> to state <%s> failed.", child->GetOwnerName().c_str(),
                                 child->GetFriendlyName().c_str(), NVAVUnitStateToString(state));
            result = childResult;
        }
    }
    StoreUnitState(state);
    return result;
}

bool NVAVUnit::IsOwnedBy(const NVAVUnit& unit) const
{
    const std::weak_ptr<const NVAVObject> self = unit.weak_from_this();
    const std::weak_ptr<NVAVUnit> none;
    const auto same = [](const auto& a, const auto& b) { return !a.owner_before(b) && !b.owner_before(a); };
    return !same(m_owner, none) && same(m_owner, self);
}

void NVAVUnit::SetOwner(std::weak_ptr<NVAVUnit> owner)
{
    m_owner = std::move(owner);
}

NVAVResult NVAVUnit::SendFrame(int32_t inputIndex, std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    auto pin = GetInputPin(inputIndex);
    if (!pin)
        return NVAVResult::ErrNullPointer;
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    return pin->SendFrame(std::move(buffer));
}

NVAVResult NVAVUnit::ProcessFrame(int32_t outputIndex, std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    auto pin = GetOutputPin(outputIndex);
    if (!pin)
        return NVAVResult::ErrNullPointer;
    return pin->SendFrame(std::move(buffer));
}

NVAVResult NVAVUnit::AddReceiver(int32_t outputIndex, const std::shared_ptr<NVAVMediaBufferDelegate>& receiver)
{
    CNplThreadMutexLock lock(m_outputPinMutex);
    auto pin = GetOutputPin(outputIndex);
    return pin ? pin->AddReceiver(receiver) : NVAVResult(NVAVResult::ErrNullPointer);
}

NVAVResult NVAVUnit::RemoveReceiver(int32_t outputIndex, const std::shared_ptr<NVAVMediaBufferDelegate>& receiver)
{
    CNplThreadMutexLock lock(m_outputPinMutex);
    auto pin = GetOutputPin(outputIndex);
    return pin ? pin->RemoveReceiver(receiver) : NVAVResult(NVAVResult::ErrNullPointer);
}

NVAVResult NVAVUnit::InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin>, int32_t,
                                              std::shared_ptr<NVAVMediaBuffer>)
{
    return NVAVResult::ErrNotImplemented;
}

std::shared_ptr<NVAVUnitInputPin> NVAVUnit::GetInputPin(int32_t index)
{
    CNplThreadMutexLock lock(m_inputPinMutex);
    if (index < 0 || index >= static_cast<int32_t>(m_inputPins.size()))
        return nullptr;
    return m_inputPins[index];
}

std::shared_ptr<NVAVUnitOutputPin> NVAVUnit::GetOutputPin(int32_t index)
{
    CNplThreadMutexLock lock(m_outputPinMutex);
    if (index < 0 || index >= static_cast<int32_t>(m_outputPins.size()))
        return nullptr;
    return m_outputPins[index];
}

void NVAVUnit::SetDumpPinStatistics(bool dump)
{
    if (!dump)
        return;
    NPL_INF("%s", GetFriendlyName().c_str());
    NPL_INF("%s", std::string(95, '-').c_str());
    auto dumpGroup = [](const auto& pins, const char* format) {
        for (size_t i = 0; i < pins.size(); ++i) {
            pins[i]->DumpStatistics();
            if (i == 0)
                continue;
            const auto first = pins[0]->GetStatistics().GetLastTimestamp();
            const auto last = pins[i]->GetStatistics().GetLastTimestamp();
            if (first.Microseconds() >= 0 && last.Microseconds() >= 0)
                NPL_INF(format, static_cast<int>(i), static_cast<double>(first - last) / 1000000.0);
        }
    };
    {
        CNplThreadMutexLock lock(m_inputPinMutex);
        dumpGroup(m_inputPins, "|  In %2d | Offset to In 0: %+.3f sec");
    }
    {
        CNplThreadMutexLock lock(m_outputPinMutex);
        dumpGroup(m_outputPins, "| Out %2d | Offset to Out 0: %+.3f sec");
    }
    NPL_INF("\n");
}

void NVAVUnit::SetResetPinStatistics(bool reset)
{
    if (!reset)
        return;
    {
        CNplThreadMutexLock lock(m_inputPinMutex);
        for (auto& pin : m_inputPins)
            pin->ResetStatistics();
    }
    CNplThreadMutexLock lock(m_outputPinMutex);
    for (auto& pin : m_outputPins)
        pin->ResetStatistics();
}

void NVAVUnit::SetVerboseLogging(bool on)
{
    m_verboseLogging = on;
    {
        CNplThreadMutexLock lock(m_inputPinMutex);
        for (auto& pin : m_inputPins)
            if (auto queue = pin->GetQueue())
                queue->SetVerboseLogging(on);
    }
    {
        CNplThreadMutexLock lock(m_outputPinMutex);
        for (auto& pin : m_outputPins)
            if (auto queue = pin->GetQueue())
                queue->SetVerboseLogging(on);
    }
    NPL_INF("%s verbose logging for %s", on ? "Enabled" : "Disabled", GetFriendlyName().c_str());
}

void NVAVUnit::SetPreserveBuffer(bool on)
{
    m_preserveBuffer = on;
    {
        CNplThreadMutexLock lock(m_inputPinMutex);
        for (auto& pin : m_inputPins)
            if (auto queue = pin->GetQueue())
                queue->SetPreserveBuffer(on);
    }
    {
        CNplThreadMutexLock lock(m_outputPinMutex);
        for (auto& pin : m_outputPins)
            if (auto queue = pin->GetQueue())
                queue->SetPreserveBuffer(on);
    }
    NPL_INF("%s preserve buffer for %s", on ? "Enabled" : "Disabled", GetFriendlyName().c_str());
}

double NVAVUnit::GetPinIn0FramerateFps()
{
    CNplThreadMutexLock lock(m_inputPinMutex);
    if (m_inputCount <= 0 || static_cast<int32_t>(m_inputPins.size()) < m_inputCount || !m_inputPins[0])
        return -1.0;
    NVAVQueueStatistics statistics;
    if (!m_inputPins[0]->GetQueueStatistics(&statistics).Succeeded())
        return -1.0;
    return statistics.frameRateFps;
}

std::string NVAVUnit::GetConnectedPin(bool, int32_t index)
{
    auto pin = GetOutputPin(index);
    if (!pin)
        return "(no pin)";
    const auto receivers = pin->GetReceivers();
    if (!receivers.empty())
        if (auto first = receivers.front().lock())
            return first->GetDelegateName();
    return "(no receiver)";
}

std::string NVAVUnit::GetOwnerName() const
{
    const auto owner = m_owner.lock();
    return owner ? owner->GetFriendlyName() : "(not owned)";
}

std::string NVAVUnit::GetOwnerID() const
{
    const auto owner = m_owner.lock();
    return owner ? owner->GetObjectID() : std::string();
}

bool NVAVUnit::IsChildOf(const std::shared_ptr<NVAVUnit>& unit) const
{
    return unit && IsChildOf(unit->GetObjectID());
}

bool NVAVUnit::IsChildOf(const NVAVObjectID& id) const
{
    for (auto owner = m_owner.lock(); owner; owner = owner->GetOwner())
        if (owner->GetObjectID() == id)
            return true;
    return false;
}

bool NVAVUnit::HasChild(const NVAVObjectID& id)
{
    CNplThreadMutexLock lock(m_unitMutex);
    return std::any_of(m_children.begin(), m_children.end(),
                       [&](const auto& child) { return child->GetObjectID() == id; });
}

void NVAVUnit::AddChildUnit(const std::shared_ptr<NVAVUnit>& child)
{
    CNplThreadMutexLock lock(m_unitMutex);
    m_children.push_back(child);
}

void NVAVUnit::RemoveChildUnit(const std::shared_ptr<NVAVUnit>& child)
{
    CNplThreadMutexLock lock(m_unitMutex);
    m_children.remove(child);
}

std::vector<std::shared_ptr<NVAVUnit>> NVAVUnit::GetChildUnits()
{
    CNplThreadMutexLock lock(m_unitMutex);
    return {m_children.begin(), m_children.end()};
}

NVAVResult NVAVUnit::Reinit()
{
    CNplThreadMutexLock lock(m_reinitMutex);
    auto self = std::dynamic_pointer_cast<NVAVUnit>(weak_from_this().lock());
    if (!self)
        return NVAVResult(NVAVResult::ErrInvalidState, "unit <%s> is not held by a shared reference",
                          GetFriendlyName().c_str());
    const NVAVUnitState previous = GetUnitState();
    struct RestoreState {
        std::weak_ptr<NVAVUnit> unit;
        NVAVUnitState state;
        ~RestoreState()
        {
            if (auto u = unit.lock())
                u->SetUnitState(state);
        }
    } restore{self, previous};

    SetUnitState(NVAVUnitStatePaused);
    std::vector<std::vector<std::weak_ptr<NVAVMediaBufferDelegate>>> saved;
    for (int32_t i = 0; i < m_outputCount; ++i)
        if (auto pin = GetOutputPin(i))
            saved.push_back(pin->GetReceivers());
    Deinit();
    sSleepMicroseconds(kReinitPauseMicroseconds);
    NVAVResult result = Init();
    for (int32_t i = 0; i < m_outputCount && i < static_cast<int32_t>(saved.size()); ++i) {
        auto pin = GetOutputPin(i);
        if (!pin)
            continue;
        for (const auto& receiver : saved[i])
            if (auto alive = receiver.lock())
                pin->AddReceiver(alive);
    }
    return result;
}

void NVAVUnit::ReinitAsync(int64_t delayMicroseconds)
{
    NPL_INF("#### ReinitAsync()");
    if (!m_reinitQueue)  // being destroyed
        return;
    // The job holds the unit while it runs and lets its reference go on another thread: should
    // it be the last, the unit must not be destroyed on its own queue's worker (which it joins).
    m_reinitQueue->dispatch([weak = weak_from_this(), this, delayMicroseconds] {
        NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
        NPL_INF("Dispatched call of NVAVUnit::Reinit()");
        std::shared_ptr<NVAVObject> self = weak.lock();
        if (!self)
            return;
        if (delayMicroseconds > 0)
            sSleepMicroseconds(delayMicroseconds);
        Reinit();
        std::thread([last = std::move(self)]() mutable { last.reset(); }).detach();
    });
}

NVAVUnit::ChildUnit::~ChildUnit()
{
    // The owner may be going too: compare it by identity, without locking it.
    if (!m_unit)
        return;
    m_unit->SetUnitState(NVAVUnitStatePaused);
    NVAVManager::GetNVAVManager()->RemoveUnit(m_unit);
    m_unit->Deinit();
}

std::shared_ptr<NVAVUnit> NVAVUnit::ChildUnit::GetUnit()
{
    CNplThreadMutexLock lock(m_mutex);
    return m_unit;
}

NVAVResult NVAVUnit::ChildUnit::StartUnit(ChildUnitType type, const std::shared_ptr<NVAVUnit>& owner,
                                          const std::shared_ptr<NVAVMediaBufferDelegate>& receiver, bool init)
{
    CNplThreadMutexLock lock(m_mutex);
    StopUnit(owner);
    NVAVResult result = NVAVResult::ErrInvalidParameter;
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    std::shared_ptr<NVAVUnit> made;
    switch (type.kind) {
    case 1: {
        NVAVSourceConfig config;
        config.sourceType = static_cast<NVAVSourceType>(type.type);
        std::shared_ptr<NVAVSource> source;
        result = manager->CreateSource(config, source, owner, init);
        made = source;
        break;
    }
    case 2: {
        if (receiver)
            dbgCheckAssertion(0, __func__, __FILE__, __LINE__);  // a sink has no output to connect
        NVAVSinkConfig config;
        config.sinkType = static_cast<NVAVSinkType>(type.type);
        config.mediaKind = 2;
        std::shared_ptr<NVAVSink> sink;
        result = manager->CreateSink(config, sink, owner, init);
        made = sink;
        break;
    }
    case 3: {
        NVAVFilterConfig config;
        config.filterType = static_cast<NVAVFilterType>(type.type);
        std::shared_ptr<NVAVFilter> filter;
        result = manager->CreateFilter(config, filter, owner, init);
        made = filter;
        break;
    }
    default:
        NPL_ERR("child unit of kind %d", int(type.kind));
        dbgCheckAssertion(0, __func__, __FILE__, __LINE__);
        return result;
    }
    if (!result.Succeeded() || !made)
        return result;
    m_unit = made;
    if (receiver)
        result = m_unit->AddReceiver(0, receiver);
    return result;
}

NVAVResult NVAVUnit::ChildUnit::StopUnit(const std::shared_ptr<NVAVUnit>& owner)
{
    return StopUnitOwnedBy(owner.get());
}

NVAVResult NVAVUnit::ChildUnit::StopUnitOwnedBy(const NVAVUnit* owner)
{
    CNplThreadMutexLock lock(m_mutex);
    if (!m_unit)
        return NVAVResult::Ok;
    m_unit->SetUnitState(NVAVUnitStatePaused);
    if (owner && m_unit->IsOwnedBy(*owner))
        NVAVManager::GetNVAVManager()->RemoveUnit(m_unit);
    m_unit->Deinit();
    m_unit.reset();
    return NVAVResult::Ok;
}
