// A processing node of the engine: numbered input and output pins, a state passed on to its
// children in a fixed order, an owner, typed properties, and re-initialisation that keeps the
// output connections.
//
// Threads: Init, Deinit, SetUnitState, Reinit and the property operations on the thread that
// drives the unit (the manager's or a pipeline's); SendFrame and ProcessFrame on the producer's
// thread; InputMediaBufferReceived on an input queue's worker; ReinitAsync jobs on the unit's own
// queue. The state and the polling flag are atomic and may be read on any thread.
#pragma once

#include "av-engine/NVAVObject.h"
#include "av-engine/NVAVUnitPin.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class NplDispatchQueue;
class NVAVUnit;
class NVAVUnitInputPin;
class NVAVUnitOutputPin;

enum NVAVUnitState : int32_t {
    NVAVUnitStateUninitialized = 0,
    NVAVUnitStatePaused = 1,
    NVAVUnitStateRunning = 2,
};

// "Uninitialized", "Paused", "Running"; "???" for any other value.
const char* NVAVUnitStateToString(NVAVUnitState state);

class NVAVUnitInterface {
public:
    virtual ~NVAVUnitInterface() = default;
    virtual NVAVResult Init() = 0;
    virtual NVAVResult InitUnit(NVAVPinType inputType, NVAVPinType outputType) = 0;
    virtual void Deinit() = 0;
    // Stores the state, nothing else.
    virtual void StoreUnitState(NVAVUnitState state) = 0;
    virtual bool IsInitialized() const = 0;
    virtual NVAVUnitState GetUnitState() const = 0;
    virtual NVAVResult SetUnitState(NVAVUnitState state) = 0;
    virtual NVAVResult SendFrame(std::shared_ptr<NVAVMediaBuffer> buffer) = 0;
    virtual NVAVResult SendFrame(int32_t inputIndex, std::shared_ptr<NVAVMediaBuffer> buffer) = 0;
    virtual NVAVResult AddReceiver(int32_t outputIndex, const std::shared_ptr<NVAVMediaBufferDelegate>& receiver) = 0;
    virtual NVAVResult RemoveReceiver(int32_t outputIndex, const std::shared_ptr<NVAVMediaBufferDelegate>& receiver) = 0;

protected:
    std::atomic<bool> m_pollingDisabled{false};
    bool m_marked = false;
    CNplThreadMutex m_unitMutex;  // guards the children
    std::list<std::shared_ptr<NVAVUnit>> m_children;
    std::atomic<NVAVUnitState> m_unitState{NVAVUnitStateUninitialized};
};

class NVAVUnit : public NVAVObject, public NVAVUnitInterface {
public:
    // The kind (1 source, 2 sink, 3 filter) and the factories' type number of a child unit.
    struct ChildUnitType {
        int32_t kind = 0;
        int32_t type = 0;
    };
    // Holds at most one auxiliary unit of its owner, made, registered and removed through the
    // engine manager. A holder destroyed while it holds a unit stops and unregisters it.
    // Threads: any; StartUnit and StopUnit of one holder never overlap (its mutex is taken
    // before the manager's).
    class ChildUnit {
    public:
        ChildUnit() = default;
        ~ChildUnit();
        ChildUnit(const ChildUnit&) = delete;
        ChildUnit& operator=(const ChildUnit&) = delete;
        // Stops the previous unit, then creates one of the type under owner (initialised when
        // asked) and connects its output 0 to the receiver when one is given. ErrInvalidParameter
        // for an unknown kind; else the factory's or AddReceiver's result.
        NVAVResult StartUnit(ChildUnitType type, const std::shared_ptr<NVAVUnit>& owner,
                             const std::shared_ptr<NVAVMediaBufferDelegate>& receiver, bool init);
        // Pauses the unit, removes it from the manager when owner owns it, de-initialises and
        // drops it. Always Ok.
        NVAVResult StopUnit(const std::shared_ptr<NVAVUnit>& owner);
        // The same with the owner by identity (its destructor may be running).
        NVAVResult StopUnitOwnedBy(const NVAVUnit* owner);
        std::shared_ptr<NVAVUnit> GetUnit();

    private:
        std::shared_ptr<NVAVUnit> m_unit;
        CNplThreadMutex m_mutex;
    };

    // A null table means the unit class's own.
    NVAVUnit(const std::string& friendlyName, KVCMap* properties, int32_t inputs, int32_t outputs);
    ~NVAVUnit() override;

    virtual void SetVerboseLogging(bool on);
    virtual bool IsVerboseLogging() const { return m_verboseLogging; }
    virtual void SetPreserveBuffer(bool on);
    virtual bool IsPreserveBuffer() const { return m_preserveBuffer; }
    // Input pin 0's queue frame rate, -1.0 without that pin or its statistics.
    virtual double GetPinIn0FramerateFps();
    virtual std::string GetConnectedPinOut0() { return GetConnectedPin(false, 0); }
    virtual std::string GetConnectedPinOut1() { return GetConnectedPin(false, 1); }
    virtual std::string GetConnectedPinOut2() { return GetConnectedPin(false, 2); }
    // The first receiver's name of output pin index; "(no pin)" or "(no receiver)".
    virtual std::string GetConnectedPin(bool input, int32_t index);
    virtual void SetPaused(bool paused) { SetUnitState(paused ? NVAVUnitStatePaused : NVAVUnitStateRunning); }
    virtual bool IsPaused() const { return GetUnitState() == NVAVUnitStatePaused; }

    // Creates the pins: threaded inputs, passthrough outputs. Stores no state.
    NVAVResult Init() override;
    // Appends the declared pins; the unit must be held by a shared reference.
    NVAVResult InitUnit(NVAVPinType inputType, NVAVPinType outputType) override;
    // Uninitialized; pins stopped and dropped; children removed from the manager and deinitialised.
    void Deinit() override;
    NVAVUnitState GetUnitState() const override { return m_unitState.load(); }
    // Passes the state on to the children (sources, sinks, filters, processor; Paused in reverse)
    // and stores it even when a child refuses; the last refusal is the result.
    NVAVResult SetUnitState(NVAVUnitState state) override;
    void StoreUnitState(NVAVUnitState state) override { m_unitState.store(state); }
    bool IsInitialized() const override { return m_unitState.load() != NVAVUnitStateUninitialized; }
    virtual void SetOwner(std::weak_ptr<NVAVUnit> owner);
    NVAVResult SendFrame(std::shared_ptr<NVAVMediaBuffer> buffer) override { return SendFrame(0, std::move(buffer)); }
    NVAVResult SendFrame(int32_t inputIndex, std::shared_ptr<NVAVMediaBuffer> buffer) override;
    NVAVResult AddReceiver(int32_t outputIndex, const std::shared_ptr<NVAVMediaBufferDelegate>& receiver) override;
    NVAVResult RemoveReceiver(int32_t outputIndex, const std::shared_ptr<NVAVMediaBufferDelegate>& receiver) override;
    virtual void SetMarked(bool marked) { m_marked = marked; }
    virtual bool IsMarked() const { return m_marked; }
    // Paused, Deinit, 100 ms, Init, the saved receivers back on their outputs, the earlier state.
    virtual NVAVResult Reinit();
    // Reinit on the unit's own queue after the delay (microseconds); returns at once.
    virtual void ReinitAsync(int64_t delayMicroseconds);
    // Hands the frame to output pin index.
    virtual NVAVResult ProcessFrame(int32_t outputIndex, std::shared_ptr<NVAVMediaBuffer> buffer);
    // A frame arrived on an input pin; units that consume pushed frames override it.
    virtual NVAVResult InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin> pin, int32_t inputIndex,
                                                std::shared_ptr<NVAVMediaBuffer> buffer);

    static KVCMap* GetMyObjectProperties();

    void SetDumpPinStatistics(bool dump);
    void SetResetPinStatistics(bool reset);
    void SetPollingDisabled(bool disabled) { m_pollingDisabled.store(disabled); }
    bool IsPollingDisabled() const { return m_pollingDisabled.load(); }
    // The declared numbers of pins.
    int32_t GetInputCount() const { return m_inputCount; }
    int32_t GetOutputCount() const { return m_outputCount; }
    std::shared_ptr<NVAVUnitInputPin> GetInputPin(int32_t index);
    std::shared_ptr<NVAVUnitOutputPin> GetOutputPin(int32_t index);
    // The owner's friendly name, or "(not owned)".
    std::string GetOwnerName() const;
    // The owner's object identifier, or empty.
    std::string GetOwnerID() const;
    std::shared_ptr<NVAVUnit> GetOwner() const { return m_owner.lock(); }
    // The name the manager's look-ups match; empty unless set.
    std::string GetLookupName() const { return m_lookupName; }
    void SetLookupName(const std::string& name) { m_lookupName = name; }
    bool IsChildOf(const std::shared_ptr<NVAVUnit>& unit) const;
    bool IsChildOf(const NVAVObjectID& id) const;
    // Whether unit is this unit's owner, compared by identity: holds while the owner is being
    // destroyed, when its weak references no longer lock.
    bool IsOwnedBy(const NVAVUnit& unit) const;
    bool HasChild(const NVAVObjectID& id);

    // The child list, as the manager's factories and RemoveUnit keep it.
    void AddChildUnit(const std::shared_ptr<NVAVUnit>& child);
    void RemoveChildUnit(const std::shared_ptr<NVAVUnit>& child);
    std::vector<std::shared_ptr<NVAVUnit>> GetChildUnits();

    // The pause before Init in Reinit and the ReinitAsync delay; tests drive their own.
    static void (*sSleepMicroseconds)(int64_t microseconds);

protected:
    std::string m_lookupName;
    std::weak_ptr<NVAVUnit> m_owner;
    CNplThreadMutex m_inputPinMutex;
    std::vector<std::shared_ptr<NVAVUnitInputPin>> m_inputPins;
    CNplThreadMutex m_outputPinMutex;
    std::vector<std::shared_ptr<NVAVUnitOutputPin>> m_outputPins;
    CNplThreadMutex m_reinitMutex;
    bool m_verboseLogging = false;
    bool m_preserveBuffer = false;
    int32_t m_inputCount;
    int32_t m_outputCount;
    std::unique_ptr<NplDispatchQueue> m_reinitQueue;
};
