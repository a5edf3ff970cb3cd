// The control-surface service: JSON-RPC over the websocket server for the control-surface
// application. It registers sixteen methods; "getApplicationInfo" is answered at once on the
// server thread, the other fifteen run on the GUI thread (they read or change GUI-thread
// state). Every request is answered: the change methods answer null once their body has run,
// the outcome reaches the client as notifications. No body waits for the user: each runs as a
// remote change (NVTSRemoteChange), which the volume policy answers at once. Changes from the control surface are saved
// together one second after the first change of a burst. Two periodic senders report levels
// (50 ms) and the frontmost application (500 ms) while a client is connected, and the
// configuration-observer hub calls the notification senders after each configuration change.
//
// Threads:
//   constructor, destructor, setConfigurationObserver, saveMixerConfiguration, the senders,
//   the two ticks, the release operations       GUI thread
//   OnConnected and the method entry points     server thread (they only post to the GUI thread)
// Posted bodies check that the service still exists before they run.
#pragma once

#include "control-surface/NWSJsonRpc.h"

#include <QMetaObject>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NVTSConfigurationObserver;
class NVTSEngineConfigurationManager;
class NVTSEngineItemConfiguration;
class NVTSInputConfiguration;
class NVTSInputConfigurationGroup;
class NVTSPadlumeFrontEndInterface;
class QTimer;

class NVTSPadlumeCommunicationService : public QObject, public NWSJsonRpc {
    Q_OBJECT
public:
    // Left and right level in the configuration manager's units.
    struct Amplitude {
        double left = 0;
        double right = 0;
    };

    static constexpr int kSaveDelayMs = 1000;
    static constexpr int kLevelIntervalMs = 50;
    static constexpr int kForegroundIntervalMs = 500;

    NVTSPadlumeCommunicationService(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                                    std::shared_ptr<NVTSPadlumeFrontEndInterface> frontEnd,
                                    QObject* parent = nullptr);
    ~NVTSPadlumeCommunicationService() override;

    void setConfigurationObserver(std::weak_ptr<NVTSConfigurationObserver> observer);

    // A save of the mixer configuration one second after the first request of a burst; later
    // requests while one is pending change nothing.
    void saveMixerConfiguration();
    bool GetSaveIsPending() const { return mSaveMixerConfigTimer != nullptr; }
    // The pending save's timer (null when none is pending): tests look at it and fire it.
    QTimer* GetSaveMixerConfigTimer() const { return mSaveMixerConfigTimer; }
    // Whether the level and foreground senders run (GUI thread).
    bool SendsNotifications() const;
    // The save step the timer runs; does nothing when no save is pending.
    void performPendingSave();

    void releaseSaveMixerConfigTimer();
    void releaseNotificationTimer();

    // One tick of each periodic sender (the timers call them).
    void levelMeterNotificationTimer();
    void foregroundAppNotificationTimer();
    // True when the stored pair at position changed by more than 0.01 (or was appended).
    static bool StoreLevelAtArrayIndex(const Amplitude& level, std::vector<Amplitude>& levels, size_t position);

    // Switches one of the two default effects of a group's microphone ("setFilter").
    void SetDefaultFilterBypass(const nlohmann::json& params);

    // Notification senders, called by the configuration-observer hub.
    virtual void didChangeInputList();
    virtual void didEnableInputWithIdentifier(const std::string& inputID);
    virtual void didDisableInputWithIdentifier(const std::string& inputID);
    virtual void didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume);
    virtual void didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted);
    virtual void didChangeNameForInput(const std::string& inputID, const std::string& name);
    virtual void didChangeInputToInputWithID();
    virtual void didChangeHardware(const std::string& inputID, const std::string& key);
    virtual void didLoadActiveConfiguration();
    virtual void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID);
    virtual void didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID,
                                                double volume);
    virtual void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted);
    virtual void didSetMonitorIdentifierForMixer();
    virtual void didChangeFilterState(const std::string& inputID, const std::string& filterID, bool on);
    virtual void didChangeFilterBypassStateForInputAndMixer(const std::string& inputID, const std::string& mixerID,
                                                            bool bypassed);
    virtual void didAddFilterToInput(const std::string& inputID, const std::string& filterID);
    virtual void didChangeFilterPosition(const std::string& inputID, const std::string& filterID, size_t from,
                                         size_t to);
    virtual void didRemoveFilterFromInput(const std::string& inputID, const std::string& filterID);
    virtual void didChangeOutputList();

    // JSON views of the read methods (GUI thread).
    // The object of one input group: members, effects, per-mix settings, icon and colour.
    void CopyInputGroupConfigToJson(const std::shared_ptr<NVTSInputConfigurationGroup>& group,
                                    nlohmann::json& object) const;
    // "localMixer" and "streamMixer": [muted, volume 0..100] of each mix's output, [-1, -1] without one.
    void CopySelectedOutputConfigToParams(nlohmann::json& object) const;
    // 0 Cirro Solo, 1 Cirro Studio, 2 Cirro Interface, 3 Cirro Mini, -1 any other device.
    static int8_t GetJSONDeviceType(const std::shared_ptr<NVTSInputConfiguration>& input);
    // Base64 of the item's application icon as a 144 x 144 PNG (through the front end); "" without one.
    std::string getPNGChannelIcon(const std::shared_ptr<NVTSEngineItemConfiguration>& item) const;
    // "#rrggbb" of the style colour of the group's icon background.
    static std::string getIconBackgroundColorForInputGroupId(const std::string& groupIdentifier);

    // The last values the foreground sender stored (GUI thread).
    std::string GetForegroundAppName() const { return mForegroundAppName; }
    std::string GetForegroundAppGroupIdentifier() const { return mForegroundAppGroupIdentifier; }

protected:
    void OnConnected() override;
    // The level and foreground senders run only while a client is connected; the devices the
    // levels are read from wake at once when one connects (server thread).
    void OnClientsChanged() override;

private:
    using Body = void (NVTSPadlumeCommunicationService::*)(const RpcJsonRequest& request);
    using Change = void (NVTSPadlumeCommunicationService::*)(const nlohmann::json& params);

    void SetupPadlumeUpdateTimer();
    // Runs the level and foreground senders while a client is connected (GUI thread).
    Q_INVOKABLE void SwitchSenders();
    // Runs body on the GUI thread with a copy of the request, unless the service is gone by then.
    void Post(RpcJsonRequest request, Body body);
    void Answer(const RpcJsonRequest& request, nlohmann::json result);
    void Notify(const char* method, nlohmann::json params);
    void Notify(const char* method);
    // Runs change with the request's parameters as a remote change that the volume policy may
    // repeat once the user accepts its question (the whole change, or only the refused part of
    // one made of parts, then a save), then answers null.
    void ChangeAndAnswer(const RpcJsonRequest& request, Change change);

    // Entry points (server thread).
    void GetApplicationInfo(RpcJsonRequest request, void* context);

    // Bodies (GUI thread).
    void GetSwitchStateBody(const RpcJsonRequest& request);
    void SwitchOutputBody(const RpcJsonRequest& request);
    void GetForegroundAppGroupIdentifierBody(const RpcJsonRequest& request);
    void GetFilterConfigBody(const RpcJsonRequest& request);
    void GetAllMicrophoneConfigsBody(const RpcJsonRequest& request);
    void GetAllInputInfoBody(const RpcJsonRequest& request);
    void GetAllOutputInfoBody(const RpcJsonRequest& request);
    void GetOutputsBody(const RpcJsonRequest& request);
    void SetMicrophoneConfigBody(const RpcJsonRequest& request);
    void SetOutputConfigBody(const RpcJsonRequest& request);
    void SetSelectedOutputBody(const RpcJsonRequest& request);
    void AddAppToInputGroupBody(const RpcJsonRequest& request);
    void SetInputBody(const RpcJsonRequest& request);
    void SetFilterBypassBody(const RpcJsonRequest& request);
    void SetFilterBody(const RpcJsonRequest& request);

    // The change bodies; each answers null afterwards.
    void SetMicrophoneConfig(const nlohmann::json& params);
    void SetOutputConfig(const nlohmann::json& params);
    void SetSelectedOutput(const nlohmann::json& params);
    void SetInput(const nlohmann::json& params);
    void SetFilterBypass(const nlohmann::json& params);
    void SetFilter(const nlohmann::json& params);

    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSPadlumeFrontEndInterface> mFrontEnd;
    std::weak_ptr<NVTSConfigurationObserver> mConfigurationObserver;
    QTimer* mSaveMixerConfigTimer = nullptr;
    QTimer* mLevelMeterTimer = nullptr;
    QTimer* mForegroundAppTimer = nullptr;
    QMetaObject::Connection mSaveMixerConfigConnection;
    std::vector<Amplitude> mOutputLevels;
    std::vector<Amplitude> mInputLevels;
    std::string mFrontmostBundleID;
    std::string mForegroundAppName;
    std::string mForegroundAppGroupIdentifier;
    // Posted bodies hold a weak reference; it expires when the service is destroyed.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
