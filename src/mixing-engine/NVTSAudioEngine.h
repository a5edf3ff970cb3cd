// The mixing engine's facade: one graph mixer per mix id, brought in line with the whole mixer
// configuration, started and stopped together; per-mix requests are forwarded to the mixer of
// that mix. While mixing it holds a process activity; an optional level loop refreshes the
// mixers' meters about 30 times a second on the queue "levels", paced by the host clock.
// Threads: GUI thread; the level loop on the "levels" queue (under the mixers mutex).
#pragma once

#include "mixing-engine/NVTSAudioEngineInterface.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NplDispatchQueue;
class NVTSAudioEngineDelegate;
class NVTSAudioPluginInstanceBase;
class NVTSProcessActivity;

class NVTSAudioEngine : public NVTSAudioEngineInterface, public std::enable_shared_from_this<NVTSAudioEngine> {
public:
    static constexpr int64_t kLevelPeriodMicroseconds = 33333;

    NVTSAudioEngine();
    // Switches level metering off first.
    ~NVTSAudioEngine() override;
    NVTSAudioEngine(const NVTSAudioEngine&) = delete;
    NVTSAudioEngine& operator=(const NVTSAudioEngine&) = delete;

    void SetDelegate(std::weak_ptr<NVTSAudioEngineDelegate> delegate) { mDelegate = std::move(delegate); }

    void updateWithConfiguration(const std::shared_ptr<NVTSEngineConfiguration>& configuration) override;
    void createMixerWithConfiguration(const std::string& mixerID,
                                      const std::shared_ptr<NVTSEngineConfiguration>& configuration);
    // Ok when mixing already, when no mixer exists or when at least one started; else the
    // first mixer's failure.
    NVAVResult StartMixing() override;
    void StopMixing() override;
    bool GetIsMixing() const override { return mIsMixing; }
    // Switching on needs mixing (else ErrInvalidState); switching off is always accepted.
    NVAVResult SetLevelMeteringEnabled(bool enabled);
    bool GetLevelMeteringEnabled() const { return mLevelMeteringEnabled; }
    bool GetNeedsLevelMeterBackgroundThread() const { return false; }
    virtual void RestartAllAudioGraphMixers();
    virtual std::string GetD2DescriptionString() const;
    void PrintD2Description() const;

    std::shared_ptr<NVTSAudioMixerBase> GetMixerWithIdentifier(const std::string& mixerID) const override;
    void UpdateMixersAfterInputIDChange(const std::shared_ptr<NVTSEngineConfiguration>& configuration,
                                        const std::shared_ptr<NVTSInputConfiguration>& input,
                                        const std::string& oldIdentifier) override;
    void UpdateSettingsForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                            const std::vector<uint8_t>& settings) override;
    // The instance an editor shows: the monitor mix's where the effect is on there, else the
    // stream mix's where it is on there (its host runs it), else either.
    std::shared_ptr<NVTSAudioPluginInstanceBase> GetAudioPluginInstanceToEdit(const std::string& inputID,
                                                                              const std::string& filterConfigID);
    std::shared_ptr<NVTSAudioPluginInstanceBase> GetAudioPluginInstance(std::string mixerID, std::string inputID,
                                                                       std::string filterConfigID);
    void SetMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted,
                         const std::shared_ptr<NVTSInputConfiguration>& input) override;
    void SetMuteForOutput(bool muted, const std::shared_ptr<NVTSOutputConfiguration>& output) override;
    void SetOutputVolumeForMixerWithID(const std::string& mixerID, double volume) override;
    void SetOutputIdentifierForMixerWithID(const std::string& deviceID, NVTSEngineItemType itemType,
                                           const std::string& mixerID) override;
    void SetSecondaryOutputIdentifierForMixerWithID(const std::string& deviceID, const std::string& mixerID) override;
    void SetMonitorIdentifierForMixerWithID(const std::string& deviceID, const std::string& mixerID) override;
    void RemoveMonitorDeviceForMixerWithID(const std::string& mixerID) override;
    std::string GetMonitorIdentifierForMixerWithID(const std::string& mixerID) const override;
    void GetCurrentSoundLevel(const std::string& inputID, const std::string& mixerID, double& left,
                              double& right) const override;
    void GetCombinedSoundLevelsOfInputs(const std::set<std::string>& inputIDs, const std::string& mixerID,
                                        double& left, double& right) const override;
    void GetCurrentOutputSoundLevel(const std::string& mixerID, double& left, double& right) const override;

    bool GetProcessActivityHeld() const { return mActivityHeld; }

    void SetLevelMetersShown(bool shown) override;
    void SetLevelNotificationsListened(bool listened) override;
    // Lets the devices that nothing heard or recorded needs now rest, and wakes those needed
    // (NVTSAudioEngineRest.cpp). The mixers ask for it after every change that may alter that,
    // through the main queue: they hold their own locks then, which come after the engine's.
    // A recorder, a reader of levels or an input raised from 0 (unmuted, its volume raised) wakes
    // what it needs at once, from its own thread; only the rest waits for the main queue.
    void UpdateDeviceRest();
    void ScheduleDeviceRest();

private:
    void LevelPass();
    struct RestState;
    bool IsRecorded(uint32_t loopBackOutput);
    void WakeNeeded();
    void WakeForRaisedInput(const std::string& mixerID, const std::string& inputID);
    RestState& Rest();

    std::unique_ptr<NVTSProcessActivity> mProcessActivity;
    std::map<std::string, std::shared_ptr<NVTSAudioMixerBase>> mMixers;
    std::atomic<bool> mIsMixing{false};
    mutable std::recursive_mutex mMixersMutex;
    std::atomic<bool> mLevelMeteringEnabled{false};
    std::atomic<bool> mLevelLoopRunning{false};
    bool mActivityHeld = false;
    std::unique_ptr<NplDispatchQueue> mLevelsQueue;
    std::weak_ptr<NVTSAudioEngineDelegate> mDelegate;
    std::atomic<bool> mMetersShown{false};
    std::atomic<bool> mLevelsListened{false};
    std::atomic<bool> mRestScheduled{false};
    std::once_flag mRestMade;
    std::shared_ptr<RestState> mRest;
};
