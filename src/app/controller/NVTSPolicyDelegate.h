// The application's volume policy: the configuration manager asks it before a volume, mute,
// direct-monitor or output change. It keeps the user from hearing one of our microphones twice
// on its own headphone output (through the microphone's direct monitoring and through the
// monitor mix played there): such a change is asked about, and goes ahead only when accepted.
// Each question can be silenced with "Don't ask me again" (a boolean preference per question).
// Our microphones and the aux 2 channel keep their level in the microphone-effects mix, which
// also stays out of the linked-volume boundary rule.
// A change that the control surface asked for (NVTSRemoteChange) is never held up by a question:
// it is allowed when the question was silenced, else refused at once; a visible main window then
// shows the question without waiting, and the change is made again when the user accepts it (of a
// change made of parts, such as a linked volume change, only the refused part).
// Without a visible window (in the background, offscreen) such a change is refused, as Cancel, the
// question's default button, would.
// Threads: GUI thread. A question from the window runs a nested event loop: timers and
// control-surface requests are served while it is open.
#pragma once

#include "config-manager/NVTSVolumePolicyDelegate.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class NVTSEngineConfigurationManager;
class NVTSRemoteChange;
class QWidget;

class NVTSPolicyDelegate : public NVTSVolumePolicyDelegate {
public:
    // How one channel is monitored.
    struct InputEvaluationSet {
        bool isMuted = false;              // in the monitor mix
        double volume = 0;                 // in the monitor mix
        double directMonitorVolume = 0;    // 1: no direct monitoring
        bool isComplete = true;            // false when the channel has no microphone settings
        bool canCauseDoubleMonitoring() const { return !isMuted && volume > 0 && directMonitorVolume < 1; }
    };
    using Modification = std::function<void(InputEvaluationSet&)>;

    explicit NVTSPolicyDelegate(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager);
    virtual ~NVTSPolicyDelegate();

    bool shouldChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double newVolume,
                                    double currentVolume) override;
    bool shouldChangeInputNodeMutedForMixer(const std::string& inputID, const std::string& mixerID, bool muted) override;
    bool shouldChangeDirectMonitorVolume(const std::string& inputID, double newValue, double currentValue) override;
    bool shouldChangeOutput(const std::string& deviceID) override;
    bool shouldConsiderMixerIDForVolumeBoundaries(const std::string& mixerID) override;
    bool shouldEnableUserInterfaceForInputGroup(std::shared_ptr<NVTSInputConfigurationGroup> group) override;

    // Whether the change the modification makes would let the channel's microphone be heard
    // twice on its own headphone output (the monitor mix plays there).
    bool shouldShowAlert(const std::string& groupID, const Modification& modification);
    InputEvaluationSet getInputEvaluationSet(const std::shared_ptr<NVTSInputConfigurationGroup>& group) const;
    // The question "Double monitoring detected", skipped (and accepted) once the preference
    // under key is set; true when the user accepted.
    static bool getAcceptDoubleMonitoring(const QString& message, const QString& acceptTitle, const std::string& key);
    // The question for a remote change: answered at once, asked in the window without waiting.
    static bool askWithoutWaiting(const QString& message, const QString& acceptTitle, const std::string& key,
                                  const NVTSRemoteChange& remote);
    // The first top-level main window, none when there is none.
    static QWidget* getMainWindow();

private:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
};
