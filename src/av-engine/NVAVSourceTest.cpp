/*
 * Combines one video and one audio test generator into a single source and forwards settings and
 * audio pulls to them. Construction advances a process-wide tone, and InitSource creates the
 * generators through the manager, hands the current tone to the audio one and leaves the unit
 * paused. The accessors lock the mutex of the generator they use and fall back to a default when
 * it does not exist, so they can be called before InitSource and after Deinit. Deinit removes both
 * generators before the base is deinitialised.
 */
#include "av-engine/NVAVSourceTest.h"

#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVManager.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/threads/CNplThreadMutexLock.h"
#include "portable-core/threads/NplDispatchQueue.h"

#include <functional>
#include <mutex>

NPL_DBG_MODULE("NVAVSourceTest");

namespace {
constexpr const char* kTestGeneratorName = "A/V Test Generator";
constexpr double kFirstSineHz = 880.0;
constexpr double kSineStep = 1.259921;  // a major third
constexpr double kHighestSineHz = 20000.0;

std::mutex sSineMutex;
double sTestSineHz = kFirstSineHz;

// The next source's tone: one step up, back to the first step before passing the audible range.
void RaiseTestSine()
{
    // Guards the tone, which all test sources in the process share.
    std::lock_guard<std::mutex> lock(sSineMutex);
    sTestSineHz *= kSineStep;
    // From 880 Hz, thirteen steps reach about 17740 Hz. The fourteenth would give about 22350 Hz,
    // so the tone returns to 880 * 1.259921, about 1108.7 Hz, the same value the first source got.
    if (sTestSineHz > kHighestSineHz)
        sTestSineHz = kFirstSineHz * kSineStep;
}
}  // namespace

double NVAVSourceTest::GetCurrentTestSineHz()
{
    std::lock_guard<std::mutex> lock(sSineMutex);
    return sTestSineHz;
}

// The 2 is the number of outputs, one for video and one for audio, matching HasVideo and HasAudio.
NVAVSourceTest::NVAVSourceTest(const NVAVSourceConfig& config)
    : NVAVSource("NVAVSourceTest", GetMyObjectProperties(), config, 2)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    RaiseTestSine();
}

NVAVSourceTest::~NVAVSourceTest()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    m_reinitQueue.reset();
    // Repeats the base destructor's check because this is the last point where this class's Deinit
    // can still run. In ~NVAVSource the call would reach the base version and the generators would
    // not be removed from the manager.
    if (!IsInitialized())
        return;
    NPL_WRN("Deinit called in destructor");
    try {
        Deinit();
    } catch (...) {
        NPL_ERR("Exception when calling Deinit() in destructor");
    }
}

KVCMap* NVAVSourceTest::GetMyObjectProperties()
{
    using T = NVAVSourceTest;
    static KVCMap* const map = [] {
        // Copies the source table, so the base's properties stay available and the test entries do
        // not leak into other sources.
        auto* table = new KVCMap(*NVAVSource::GetMyObjectProperties());
        table->Add(new KVCIntProperty<T>(kNVAVPropTestSignalFrequencyHz, &T::SetTestSignalFrequencyHz,
                                         &T::GetTestSignalFrequencyHz));
        table->Add(new KVCDoubleProperty<T>(kNVAVPropTestSignalFramerateFps, &T::SetTestSignalFramerate,
                                            &T::GetTestSignalFramerate));
        table->Add(new KVCSizeProperty<T>(kNVAVPropTestSignalVideoSize, &T::SetTestSignalResolution,
                                          &T::GetTestSignalResolution));
        return table;
    }();
    return map;
}

std::vector<NVAVSourceDescriptor> NVAVSourceTest::EnumDevices()
{
    NVAVSourceDescriptor first;
    first.name = kTestGeneratorName;
    first.devicePath = std::string(kSrcDevicePathToken) + "NVAVSourceTest";
    first.sourceType = kNVAVSourceTypeAVTestGenerator;
    first.usage = 4;
    first.number = 0;
    first.state = 1;
    // The path's hash is shifted by one bit before the XOR, so exchanging name and path gives a
    // different result and two equal strings do not cancel to zero.
    const uint64_t hash =
        uint64_t(std::hash<std::string>{}(first.name)) ^ (uint64_t(std::hash<std::string>{}(first.devicePath)) << 1);
    first.identifier = std::to_string(hash);
    // The second device differs from the first in its path alone.
    NVAVSourceDescriptor second = first;
    second.devicePath += "(2)";
    return {first, second};
}

NVAVResult NVAVSourceTest::CreateGenerator(CNplThreadMutex& mutex, std::shared_ptr<NVAVSource>& generator,
                                           NVAVSourceType type)
{
    // Held for the whole creation, so an accessor on another thread sees either no generator or
    // the finished result of CreateSource.
    CNplThreadMutexLock lock(mutex);
    NVAVSourceConfig config;
    config.sourceType = type;
    config.usageType = 4;
    // This source is passed as the owner, which RemoveGenerator checks later. Self() needs an
    // owning shared_ptr, so initialisation cannot take place in the constructor.
    return NVAVManager::GetNVAVManager()->CreateSource(config, generator, Self(), true);
}

NVAVResult NVAVSourceTest::InitSource(NVAVPinType pinType)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // The base sets up the pins first, so they exist before a generator is created.
    NVAVResult result = NVAVSource::InitSource(pinType);
    if (!result.Succeeded())
        return result;
    result = CreateGenerator(m_videoGeneratorMutex, m_videoGenerator, kNVAVSourceTypeVideoTestGenerator);
    // The audio generator is tried only after the video one succeeded; the first failure is what
    // the caller gets.
    if (result.Succeeded())
        result = CreateGenerator(m_audioGeneratorMutex, m_audioGenerator, kNVAVSourceTypeAudioTestGenerator);
    if (result.Succeeded()) {
        CNplThreadMutexLock lock(m_audioGeneratorMutex);
        // The property is an integer, so the fraction is cut off: 1108.73 Hz becomes 1108.
        m_audioGenerator->SetIntProperty(kNVAVPropTestSignalFrequencyHz, int64_t(GetCurrentTestSineHz()), false);
    }
    if (result.Succeeded())
        StoreUnitState(NVAVUnitStatePaused);
    else
        Deinit();
    return result;
}

// Owners compared by identity, so this also works from the destructor.
void NVAVSourceTest::RemoveGenerator(CNplThreadMutex& mutex, std::shared_ptr<NVAVSource>& generator)
{
    // Waits for a request or pull that is using the generator, since those hold the same mutex for
    // their whole call.
    CNplThreadMutexLock lock(mutex);
    if (!generator)
        return;
    // Only a generator that belongs to this source is taken off the manager and the child list.
    // The reference held here is deinitialised and released in either case.
    if (generator->IsOwnedBy(*this)) {
        NVAVManager::GetNVAVManager()->RemoveUnit(generator);
        RemoveChildUnit(generator);
    }
    generator->Deinit();
    generator.reset();
}

void NVAVSourceTest::Deinit()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // The state changes before the generators go, so the source no longer counts as running while
    // it is being taken apart.
    StoreUnitState(NVAVUnitStateUninitialized);
    RemoveGenerator(m_videoGeneratorMutex, m_videoGenerator);
    RemoveGenerator(m_audioGeneratorMutex, m_audioGenerator);
    NVAVSource::Deinit();
}

NVAVResult NVAVSourceTest::RequestAudioFrame(const NVAVTimestamp& time, const NVAVDuration& duration, int)
{
    // The lock stays held through the generator's own call, so Deinit cannot remove it midway. The
    // caller's index is ignored and -1 lets the generator choose its audio pin.
    CNplThreadMutexLock lock(m_audioGeneratorMutex);
    return m_audioGenerator ? m_audioGenerator->RequestAudioFrame(time, duration, -1)
                            : NVAVResult(NVAVResult::ErrNotInitialized);
}

NVAVResult NVAVSourceTest::PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output,
                                          const NVAVDuration& duration, int)
{
    CNplThreadMutexLock lock(m_audioGeneratorMutex);
    return m_audioGenerator ? m_audioGenerator->PullAudioFrame(time, output, duration, -1)
                            : NVAVResult(NVAVResult::ErrNotInitialized);
}

NVAVResult NVAVSourceTest::PullAudioFrame(const NVAVTimestamp&, NVAVAudioBufferPtr*, int64_t, int)
{
    return NVAVResult::ErrNoData;
}

void NVAVSourceTest::SetTestSignalFrequencyHz(int64_t hz)
{
    // Without a generator the value is dropped rather than remembered, so the test signal settings
    // take effect only after InitSource.
    CNplThreadMutexLock lock(m_audioGeneratorMutex);
    if (m_audioGenerator)
        m_audioGenerator->SetIntProperty(kNVAVPropTestSignalFrequencyHz, hz, false);
}

int64_t NVAVSourceTest::GetTestSignalFrequencyHz() const
{
    // The getters are const yet must lock, which is why the mutexes are mutable. A result of 0
    // means there is no generator to ask.
    CNplThreadMutexLock lock(m_audioGeneratorMutex);
    return m_audioGenerator ? m_audioGenerator->GetIntProperty(kNVAVPropTestSignalFrequencyHz) : 0;
}

void NVAVSourceTest::SetTestSignalFramerate(double fps)
{
    CNplThreadMutexLock lock(m_videoGeneratorMutex);
    if (m_videoGenerator)
        m_videoGenerator->SetDoubleProperty(kNVAVPropTestSignalFramerateFps, fps, false);
}

double NVAVSourceTest::GetTestSignalFramerate() const
{
    CNplThreadMutexLock lock(m_videoGeneratorMutex);
    return m_videoGenerator ? m_videoGenerator->GetDoubleProperty(kNVAVPropTestSignalFramerateFps) : 0.0;
}

void NVAVSourceTest::SetTestSignalResolution(const NVCSizeInteger& size)
{
    CNplThreadMutexLock lock(m_videoGeneratorMutex);
    if (m_videoGenerator)
        m_videoGenerator->SetSizeProperty(kNVAVPropTestSignalVideoSize, size, false);
}

NVCSizeInteger NVAVSourceTest::GetTestSignalResolution() const
{
    CNplThreadMutexLock lock(m_videoGeneratorMutex);
    return m_videoGenerator ? m_videoGenerator->GetSizeProperty(kNVAVPropTestSignalVideoSize) : NVCSizeInteger{};
}

void NVAVSourceTest::SetAudioMute(bool on)
{
    CNplThreadMutexLock lock(m_audioGeneratorMutex);
    if (m_audioGenerator)
        m_audioGenerator->SetBoolProperty(kNVAVPropSourceMuteAudio, on, false);
}

void NVAVSourceTest::SetVideoMute(bool on)
{
    CNplThreadMutexLock lock(m_videoGeneratorMutex);
    if (m_videoGenerator)
        m_videoGenerator->SetBoolProperty(kNVAVPropSourceMuteVideo, on, false);
}

void NVAVSourceTest::SetAudioBufferSizeMsec(int64_t milliseconds)
{
    CNplThreadMutexLock lock(m_audioGeneratorMutex);
    // Unlike the test signal settings, the size is also stored here, so the getter can return it
    // while no generator exists.
    m_audioBufferSizeMsec = milliseconds;
    if (m_audioGenerator)
        m_audioGenerator->SetIntProperty(kNVAVPropAudioBufferSizeMs, milliseconds, false);
}

int64_t NVAVSourceTest::GetAudioBufferSizeMsec() const
{
    CNplThreadMutexLock lock(m_audioGeneratorMutex);
    return m_audioGenerator ? m_audioGenerator->GetIntProperty(kNVAVPropAudioBufferSizeMs) : m_audioBufferSizeMsec;
}

std::shared_ptr<NVAVSource> NVAVSourceTest::GetAudioGenerator() const
{
    // Returns a shared reference taken under the lock. It keeps the generator object alive after
    // the lock is released, but Deinit may still deinitialise it meanwhile.
    CNplThreadMutexLock lock(m_audioGeneratorMutex);
    return m_audioGenerator;
}

std::shared_ptr<NVAVSource> NVAVSourceTest::GetVideoGenerator() const
{
    CNplThreadMutexLock lock(m_videoGeneratorMutex);
    return m_videoGenerator;
}
