/*
 * Decides whether a monitoring change may go ahead by working out how the channel would be heard
 * afterwards, and asks the user when the microphone would be doubled. The volume, mute and
 * direct-monitor checks describe their change to shouldShowAlert as a small modification, while
 * the output check walks the channels of the active configuration as they stand. A needed question
 * goes through getAcceptDoubleMonitoring, which blocks on a modal box or, for a remote change,
 * hands over to askWithoutWaiting. That path keeps one open question for the whole process, and
 * the box's callback repeats the refused change once the user accepts.
 */
#include "app/controller/NVTSPolicyDelegate.h"

#include "app/NVTSTranslation.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSRemoteChange.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSAudioDevice.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

NPL_DBG_MODULE("NVTSPolicyDelegate");

using namespace NVTSSharedNames;

using NVTSTranslation::Tr;

namespace {

// The question a remote change left open in the window, and the change to repeat when the user
// accepts it (the newest request for the same question).
struct OpenQuestion {
    // Becomes null by itself when the box is deleted, so a box that went away without reporting a
    // result does not block later questions.
    QPointer<NVQTMessageBox> box;
    // The preference key doubles as the question's identity: the same key means the same question.
    std::string key;
    std::function<void()> retry;
};

OpenQuestion& TheOpenQuestion()
{
    // One instance for all delegates, since the functions that ask are static.
    static OpenQuestion question;
    return question;
}

}  // namespace

NVTSPolicyDelegate::NVTSPolicyDelegate(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager)
    : mConfigurationManager(std::move(configurationManager))
{
}

NVTSPolicyDelegate::~NVTSPolicyDelegate() = default;

NVTSPolicyDelegate::InputEvaluationSet NVTSPolicyDelegate::getInputEvaluationSet(
    const std::shared_ptr<NVTSInputConfigurationGroup>& group) const
{
    // Without microphone settings the direct-monitor volume keeps its initial 0, which counts as
    // direct monitoring being on, so an incomplete set leans towards asking. The group must not be
    // null.
    InputEvaluationSet set;
    set.isMuted = group->GetMutedForMixer(kMixIDMonitor);
    set.volume = group->GetVolumeForMixer(kMixIDMonitor);
    if (const auto settings = group->GetMicrophoneSettings())
        set.directMonitorVolume = settings->mDirectMonitorVolume;
    else
        set.isComplete = false;
    return set;
}

bool NVTSPolicyDelegate::shouldShowAlert(const std::string& groupID, const Modification& modification)
{
    const auto group = mConfigurationManager ? mConfigurationManager->GetInputGroupWithID(groupID).lock() : nullptr;
    if (!group || !group->GetIsTessaroMicrophoneGroup())
        return false;
    // The modification works on a copy of the state, so nothing changes in the engine. Example: a
    // muted channel with volume 0.5 and direct-monitor volume 0.3 is tested as unmuted, 0.5 and
    // 0.3, which can double; with volume 0 the same unmute cannot.
    InputEvaluationSet set = getInputEvaluationSet(group);
    dbgCheckAssertion(set.isComplete, "shouldShowAlert", __FILE__, __LINE__);
    modification(set);
    if (!set.canCauseDoubleMonitoring())
        return false;
    // The state alone is not enough: the monitor mix must also play on the output that belongs to
    // this very microphone. A missing input or output means no alert.
    const auto microphone = group->GetExclusiveCirroMicInput();
    const auto monitorOutput = mConfigurationManager->GetOutputForMixerID(kMixIDMonitor);
    if (!microphone || !monitorOutput)
        return false;
    return NVTSAudioDevice::IsMicOutIDCorrespondingToMicInID(monitorOutput->GetIdentifier(),
                                                             microphone->GetIdentifier());
}

bool NVTSPolicyDelegate::shouldChangeVolumeForInput(const std::string& inputID, const std::string& mixerID,
                                                    double newVolume, double currentVolume)
{
    // Refused without a question, whatever the volumes are. An identifier without a group falls
    // through to the monitor-mix test.
    if (mixerID == kMixIDMicrophoneFX && mConfigurationManager) {
        const auto group = mConfigurationManager->GetInputGroupWithID(inputID).lock();
        if (group && (group->GetIsTessaroMicrophoneGroup() || inputID == kGroupAux2))
            return false;
    }
    if (mixerID != kMixIDMonitor)
        return true;
    // Only the step from silence to sound can start the doubling: 0 to 0.5 is examined further,
    // while 0.5 to 0.8 and 0.5 to 0 pass.
    if (currentVolume > 0 || newVolume == 0)
        return true;
    if (!shouldShowAlert(inputID, [newVolume](InputEvaluationSet& set) { set.volume = newVolume; }))
        return true;
    return getAcceptDoubleMonitoring(Tr("A volume level greater than zero will result in audio doubling."),
                                     Tr("Unmute"), kPrefDontShowAlertOnLocalMicChannelVolumeGreaterZero);
}

bool NVTSPolicyDelegate::shouldChangeInputNodeMutedForMixer(const std::string& inputID, const std::string& mixerID,
                                                            bool muted)
{
    // Muting cannot start the doubling, and other mixes do not count for it.
    if (mixerID != kMixIDMonitor || muted)
        return true;
    if (!shouldShowAlert(inputID, [](InputEvaluationSet& set) { set.isMuted = false; }))
        return true;
    return getAcceptDoubleMonitoring(Tr("Unmuting this channel will result in audio doubling."), Tr("Unmute"),
                                     kPrefDontShowAlertOnLocalMicChannelUnmute);
}

bool NVTSPolicyDelegate::shouldChangeDirectMonitorVolume(const std::string& inputID, double newValue,
                                                         double currentValue)
{
    // A value of 1 means no direct monitoring, so only leaving 1 matters: 1 to 0.4 is examined,
    // 0.4 to 0.2 and 0.4 to 1 pass.
    if (newValue == 1 || currentValue < 1)
        return true;
    if (!shouldShowAlert(inputID, [newValue](InputEvaluationSet& set) { set.directMonitorVolume = newValue; }))
        return true;
    return getAcceptDoubleMonitoring(Tr("Enabling direct monitoring will result in audio doubling."), Tr("Enable"),
                                     kPrefDontShowAlertOnDirectMonitorVolumeSmallerOne);
}

bool NVTSPolicyDelegate::shouldChangeOutput(const std::string& deviceID)
{
    auto* devices = mConfigurationManager ? mConfigurationManager->GetSystemDeviceManager() : nullptr;
    std::shared_ptr<NVTSSystemOutputDevice> device;
    if (devices)
        for (const auto& candidate : devices->GetAllUserVisibleAudioOutputs())
            if (candidate->mIdentifier == deviceID) {
                device = candidate;
                break;
            }
    // An identifier that is not among the user-visible outputs is refused. Past this point the
    // configuration manager is known to exist, because the device was found through it.
    if (!device) {
        dbgCheckAssertion(false, "shouldChangeOutput", __FILE__, __LINE__);
        return false;
    }
    if (!device->GetIsTessaroMicrophone())
        return true;
    const auto configuration = mConfigurationManager->GetActiveConfiguration();
    if (!configuration)
        return true;
    for (uint64_t index = 0; index < configuration->getInputCount(); ++index) {
        const auto group = configuration->getInputGroupAtIndex(index).lock();
        if (!group)
            continue;
        // One available microphone of ours whose own output is the new device is enough to make
        // the channel count.
        bool monitoredThere = false;
        for (const auto& member : group->GetInputs())
            monitoredThere = monitoredThere ||
                             (member->GetDeviceType().GetIsTessaroMicrophone() && member->GetIsAvailable() &&
                              NVTSAudioDevice::IsMicOutIDCorrespondingToMicInID(deviceID, member->GetIdentifier()));
        if (!monitoredThere)
            continue;
        // Taken unmodified, since a new output leaves the channel's mute and volumes alone.
        const InputEvaluationSet set = getInputEvaluationSet(group);
        dbgCheckAssertion(set.isComplete, "shouldChangeOutput", __FILE__, __LINE__);
        // The first channel that would double settles the answer for the whole change, so the user
        // sees one question at most.
        if (set.canCauseDoubleMonitoring())
            return getAcceptDoubleMonitoring(Tr("Monitoring via the built - in headphone jack will result in audio "
                                                "doubling."),
                                             Tr("Monitor"), kPrefDontShowAlertOnMicOutputSelected);
    }
    return true;
}

bool NVTSPolicyDelegate::shouldConsiderMixerIDForVolumeBoundaries(const std::string& mixerID)
{
    return mixerID != kMixIDMicrophoneFX;
}

bool NVTSPolicyDelegate::shouldEnableUserInterfaceForInputGroup(std::shared_ptr<NVTSInputConfigurationGroup> group)
{
    return group && group->GetIsAvailable();
}

bool NVTSPolicyDelegate::getAcceptDoubleMonitoring(const QString& message, const QString& acceptTitle,
                                                   const std::string& key)
{
    // Must come before the modal box, whose nested event loop would hold up the remote request.
    if (const NVTSRemoteChange* remote = NVTSRemoteChange::Current())
        return askWithoutWaiting(message, acceptTitle, key, *remote);
    NVQTMessageBox box(getMainWindow(), Tr("Double monitoring detected"), message, QString(), acceptTitle,
                       Tr("Cancel"), true, QStringLiteral("logo"), 0);
    // The result is a set of bits; only the Accepted bit decides.
    return (box.runModalForDontAskAgainKey(key) & NVQTMessageBox::Accepted) != 0;
}

bool NVTSPolicyDelegate::askWithoutWaiting(const QString& message, const QString& acceptTitle,
                                           const std::string& key, const NVTSRemoteChange& remote)
{
    // The repeat of an accepted change arrives here again and must pass, or the same question
    // would come back.
    if (remote.IsAccepted())
        return true;
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    if (preferences && preferences->GetBool(key, false))
        return true;
    QWidget* window = getMainWindow();
    OpenQuestion& open = TheOpenQuestion();
    if (open.box && open.key == key) {
        open.retry = remote.Retry();  // the question is on screen already; the newest request wins
        return false;
    }
    if (!window || !window->isVisible() || !remote.Retry() || open.box) {
        // Nobody can answer now: the question's default, "Cancel".
        NPL_INF("Remote change refused without a question (%s): %s", key.c_str(), message.toUtf8().constData());
        return false;
    }
    // Allocated on the heap because it stays on screen after this function has returned.
    auto* box = new NVQTMessageBox(window, Tr("Double monitoring detected"), message, QString(), acceptTitle,
                                   Tr("Cancel"), true, QStringLiteral("logo"), 0);
    // Recorded before the box opens, so that the callback and later requests find it.
    open = {box, key, remote.Retry()};
    box->openForDontAskAgainKey(key, [](int result) {
        OpenQuestion& question = TheOpenQuestion();
        // The change is moved out and the record emptied before the repeat runs, because the
        // repeat may raise another question, which needs the place free.
        const std::function<void()> retry = std::move(question.retry);
        question = {};
        if (result & NVQTMessageBox::Accepted)
            NVTSRemoteChange::RunAccepted(retry);
    });
    return false;
}

QWidget* NVTSPolicyDelegate::getMainWindow()
{
    // The window found may be hidden; askWithoutWaiting tests visibility itself.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget))
            return widget;
    return nullptr;
}
