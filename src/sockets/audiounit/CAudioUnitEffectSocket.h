// An effect Audio Unit in pull mode, ready for a chain: a raw socket behind a stabilizer that
// pre-rolls the unit after every jump (by a multiple of its latency), with access to the unit
// and its parameters.
//
// Threads: reads on one reader thread; the parameter calls on any thread (the unit's
// parameters are safe to set while it renders); the rest on a control thread.
#pragma once

#include "sockets/audiounit/CAudioUnitRawSocket.h"
#include "sockets/audiounit/CStabilizerSocket.h"

class CAudioUnitEffectSocket : public CSoundPullSocket {
public:
    // traits: float with one or more channels. The source may be null only with priming
    // factor 0. Throws what the raw socket throws.
    CAudioUnitEffectSocket(const CCountedPtr<CSoundPullSocket>& source, const CSoundTraits& traits,
                           OpaqueAudioComponent* component, int inputChannels, float rateRatio, int primingFactor,
                           Int64 leastPriming, Int64 mostPriming, Int64 maxFrames);
    ~CAudioUnitEffectSocket() override;

    // factor x (int)(rate of traits x latency), then raised to least and lowered to most;
    // 0 for factor 0.
    static Int64 ComputePrimingFrames(const CSoundTraits& traits, double latency, int factor, Int64 least,
                                      Int64 most);

    OpaqueAudioComponent* GetAudioUnitComponent() const { return m_raw->GetComponent(); }
    ComponentInstanceRecord* GetAudioUnit() const { return m_raw->GetUnit(); }
    const char* GetUnitName() const { return m_raw->GetName(); }
    Int64 GetPrimingFrames() const { return m_stabilizer->GetPrimingFrames(); }
    const CCountedPtr<CAudioUnitRawSocket>& GetRawSocket() const { return m_raw; }

    // The unit's status (buffer offset 0 for the set).
    int32_t GetParameter(unsigned int id, unsigned int scope, unsigned int element, float& value);
    int32_t SetParameter(unsigned int id, unsigned int scope, unsigned int element, float value);

    bool ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source) override;

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CAudioUnitRawSocket> m_raw;
    CCountedPtr<CStabilizerSocket> m_stabilizer;
};
