// Puts an Audio Unit into a socket chain. With one or more channels (pull mode) a read renders
// that many frames from the unit, which pulls the source through the render callback; with zero
// channels (output mode) the unit is an output unit, started at construction, that pulls the
// source on its own thread until the socket is destroyed.
//
// The render callback formats no text, takes no lock and allocates nothing: what goes wrong in
// it is counted and logged later by ReportCallbackFailures (and by the destructor).
//
// Threads: construction, destruction, ChangeSoundSource and ReportCallbackFailures on a control
// thread; Read (pull mode) on one reader thread, on which the callback then runs; in output mode
// the callback runs on the unit's rendering thread.
#pragma once

#include "sockets/data/CFrameArray.h"
#include "sockets/sound/CSoundPullSocket.h"

#include <atomic>

struct OpaqueAudioComponent;
struct ComponentInstanceRecord;
class CSoundChannelDeinterleaver;
class CSoundChannelInterleaver;

class CAudioUnitRawSocket : public CSoundPullSocket {
public:
    // source may be null; traits with 0 channels select output mode; inputChannels <= 0 takes
    // the source's; maxFrames bounds one render; rateRatio is output frames per source frame;
    // agent serves the callback's source reads in output mode. Throws the failing status (the
    // unit is disposed of first), 0x8C000004 for a non-float pull socket, -10868 when no
    // channel configuration of the unit fits.
    CAudioUnitRawSocket(const CCountedPtr<CSoundPullSocket>& source, const CSoundTraits& traits,
                        OpaqueAudioComponent* component, int inputChannels, Int64 maxFrames, float rateRatio,
                        const CCountedPtr<CAbstractControlAgent>& agent);
    ~CAudioUnitRawSocket() override;

    // The unit's render callback: DoCallback, with exceptions turned into status codes.
    static int32_t Callback(void* socket, unsigned int* flags, const AudioTimeStamp* time, unsigned int bus,
                            unsigned int frames, AudioBufferList* buffers);
    int32_t DoCallback(unsigned int* flags, const AudioTimeStamp* time, unsigned int bus, unsigned int frames,
                       AudioBufferList* buffers);

    // A new source, converted to the current source's traits; false without a source to replace
    // (see the source file). In output mode the unit is stopped around the change.
    bool ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source) override;

    // Logs what the callback counted since the last report, and the process's first successful
    // callback once ("AudioOut: starting flow.").
    void ReportCallbackFailures();

    OpaqueAudioComponent* GetComponent() const { return m_component; }
    ComponentInstanceRecord* GetUnit() const { return m_unit; }
    const char* GetName() const { return m_name; }
    double GetLatency() const { return m_latency; }
    int GetInputChannels() const { return m_inputChannels; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    enum Event { kSeek, kInvalidRead, kEndOfSource, kBufferage, kException, kOtherException, kEventCount };

    void Count(Event event) { m_events[event].fetch_add(1, std::memory_order_relaxed); }
    void Dispose();

    CCountedPtr<CSoundPullSocket> m_source;
    CCountedPtr<CSoundChannelDeinterleaver> m_deinterleaver;
    CCountedPtr<CSoundChannelInterleaver> m_interleaver;
    OpaqueAudioComponent* m_component;
    ComponentInstanceRecord* m_unit = nullptr;
    double m_latency = 0;
    Int64 m_startPosition = 0;
    Int64 m_sourceOffset = 0;
    Int64 m_rendered = 0;
    Int64 m_expectedSampleTime = 0;
    float m_rateRatio;
    int m_inputChannels = 0;
    bool m_started = false;
    CFrameArray m_scratch;
    CSidebandList m_pendingSidebands;
    CCountedPtr<CAbstractControlAgent> m_agent;
    char m_name[256] = {};

    std::atomic<uint32_t> m_events[kEventCount] = {};
    std::atomic<Int64> m_lastSeek{0};
    std::atomic<Int64> m_lastExpected{0};
    std::atomic<int32_t> m_lastException{0};
};
