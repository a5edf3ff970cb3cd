// A processing node of the engine. So far the least the device units need: the unit state, an
// owner, Init and Deinit, and the unit's property table (the object's).
//
// Threads: the state is atomic and may be read on any thread; Init, Deinit and SetOwner run on
// the thread that drives the unit.
#pragma once

#include "av-engine/NVAVObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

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
    virtual void Deinit() = 0;
    // Stores the state, nothing else.
    virtual void StoreUnitState(NVAVUnitState state) = 0;
    virtual bool IsInitialized() const = 0;
    virtual NVAVUnitState GetUnitState() const = 0;

protected:
    std::atomic<NVAVUnitState> m_unitState{NVAVUnitStateUninitialized};
};

class NVAVUnit : public NVAVObject, public NVAVUnitInterface {
public:
    // A null table means the unit class's own.
    NVAVUnit(const std::string& friendlyName, KVCMap* properties, int32_t inputs, int32_t outputs);
    ~NVAVUnit() override;

    // Stores Paused.
    NVAVResult Init() override;
    // Stores Uninitialized.
    void Deinit() override;
    void StoreUnitState(NVAVUnitState state) override { m_unitState.store(state); }
    bool IsInitialized() const override { return m_unitState.load() != NVAVUnitStateUninitialized; }
    NVAVUnitState GetUnitState() const override { return m_unitState.load(); }

    virtual void SetOwner(std::weak_ptr<NVAVUnit> owner);
    // The owner's friendly name, or "(not owned)".
    std::string GetOwnerName() const;
    std::shared_ptr<NVAVUnit> GetOwner() const { return m_owner.lock(); }

    static KVCMap* GetMyObjectProperties();

protected:
    std::weak_ptr<NVAVUnit> m_owner;
    int32_t m_inputCount;
    int32_t m_outputCount;
};
