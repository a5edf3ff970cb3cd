/*
 * Lets remote clients read and change the mixer over JSON requests and tells them about changes.
 * OnConnected ties method names to bodies, and Post carries a request to the main thread, where
 * its body works on the configuration manager or the front end and answers. Change requests pass
 * through ChangeAndAnswer, and several of them ask for one delayed save. In the other direction,
 * the configuration callbacks and two timers send notifications. The timers run only while clients
 * are connected, and queued work checks mAlive before it touches this object.
 */
#include "control-surface/NVTSPadlumeCommunicationService.h"

#include "app-threading/NVTSThreadManager.h"
#include "app-threading/NVTSValueConverter.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSRemoteChange.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "control-surface/NVTSPadlumeFrontEndInterface.h"
#include "control-surface/NVTSPadlumeMixIDs.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "devices/NVTSMicrophoneStepTables.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "mixing-engine/NVTSAudioEngineInterface.h"
#include "mixing-engine/NVTSAudioPlugin.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/StyleCore.h"

#include <QBuffer>
#include <QColor>
#include <QPixmap>
#include <QTimer>

#include <cmath>
#include <optional>

NPL_DBG_MODULE("NVTSPadlumeCommunicationService");

using Json = nlohmann::json;
using namespace NVTSSharedNames;

namespace {

using NVTSPadlumeMixIDs::kMixAll;

// Values closer than this count as equal for the change methods.
constexpr double kEqualWithin = 0.001;
// The level store's limit: the single-precision 0.01, compared strictly.
constexpr double kLevelStep = double(0.01f);

// The limit is inclusive and keeps repeated values from causing engine work and saves: 0.5 and
// 0.5005 count as equal, 0.5 and 0.502 do not.
bool Equal(double a, double b) { return std::fabs(a - b) <= kEqualWithin; }

// What a repeated part holds: the question that keeps it may outlive the manager.
template <typename T>
std::weak_ptr<T> Weak(const std::shared_ptr<T>& strong)
{
    return strong;
}

// "params" when it is an object, else null: every member read from null gives its default.
Json ParamsOf(const RpcJsonRequest& request)
{
    const auto it = request.json.find("params");
    if (it != request.json.end() && it->is_object())
        return *it;
    return nullptr;
}

// A value of another type counts as missing. The callers get an empty string and leave it to the
// following lookup to find nothing.
std::string Text(const Json& params, const char* key)
{
    if (params.is_object()) {
        const auto it = params.find(key);
        if (it != params.end() && it->is_string())
            return it->get<std::string>();
    }
    return {};
}

// Only a JSON boolean counts: 1 or "true" as text gives false, just like a missing key.
bool Flag(const Json& params, const char* key)
{
    if (params.is_object()) {
        const auto it = params.find(key);
        if (it != params.end() && it->is_boolean())
            return it->get<bool>();
    }
    return false;
}

// Any finite JSON number, as single precision; nothing when missing or not a number.
std::optional<double> Number(const Json& params, const char* key)
{
    if (params.is_object()) {
        const auto it = params.find(key);
        if (it != params.end() && it->is_number()) {
            // Read as single precision first, so a number too large for that, such as 1e39,
            // becomes infinite and is dropped by the next check.
            const double value = double(it->get<float>());
            if (std::isfinite(value))
                return value;
        }
    }
    return std::nullopt;
}

// A slider value from any number: the fraction cut toward zero, kept inside int.
int SliderValue(double value)
{
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    // 42.9 gives 42 and -3.7 gives -3.
    return int(std::trunc(std::clamp(value, -1.0e6, 1.0e6)));
}

// The fraction is cut before the conversion, so a client can only reach engine values that belong
// to whole slider steps.
double EngineValueFromSlider(double value) { return NVTSValueConverter::convertToEngineValue(SliderValue(value), false); }

Json LevelPair(double left, double right) { return {{"levelLeft", left}, {"levelRight", right}}; }

}  // namespace

// Shares ownership of the manager and the front end. Either may be null, which the methods check
// before use. The timers are made here but do not run until SwitchSenders sees a client.
NVTSPadlumeCommunicationService::NVTSPadlumeCommunicationService(
    std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
    std::shared_ptr<NVTSPadlumeFrontEndInterface> frontEnd, QObject* parent)
    : QObject(parent), mConfigurationManager(std::move(configurationManager)), mFrontEnd(std::move(frontEnd))
{
    SetupPadlumeUpdateTimer();
}

NVTSPadlumeCommunicationService::~NVTSPadlumeCommunicationService()
{
    Stop();  // keeps the server thread out of this object's handlers
    // Bodies that Post has already queued on the main thread hold a weak pointer to this token and
    // return once it is gone.
    mAlive.reset();
    // Drops a save that is still waiting without writing it. Only performPendingSave writes the
    // file.
    releaseSaveMixerConfigTimer();
    releaseNotificationTimer();
}

// Creates both timers without a parent, so this class has to delete them itself in
// releaseNotificationTimer. Only the interval is set here, and starting is left to SwitchSenders.
void NVTSPadlumeCommunicationService::SetupPadlumeUpdateTimer()
{
    mLevelMeterTimer = new QTimer();
    NVQTSafeConnect::SafeConnect(mLevelMeterTimer, &QTimer::timeout, this,
                                 [this] { levelMeterNotificationTimer(); });
    mLevelMeterTimer->setInterval(kLevelIntervalMs);

    mForegroundAppTimer = new QTimer();
    NVQTSafeConnect::SafeConnect(mForegroundAppTimer, &QTimer::timeout, this,
                                 [this] { foregroundAppNotificationTimer(); });
    mForegroundAppTimer->setInterval(kForegroundIntervalMs);
}

// The level timer answers for both, since SwitchSenders starts and stops the two together.
bool NVTSPadlumeCommunicationService::SendsNotifications() const
{
    return mLevelMeterTimer && mLevelMeterTimer->isActive();
}

// Does just the waking of the engine at once. The timers belong to another thread, and Qt allows
// starting or stopping them only there, so that part travels in the queued call.
void NVTSPadlumeCommunicationService::OnClientsChanged()
{
    // A client's levels are read from the devices: they wake from here (the server thread), never
    // behind the GUI thread's work. Only SwitchSenders lets them rest again, by the count then.
    if (GetClientCount() > 0)
        if (auto engine = mConfigurationManager ? mConfigurationManager->GetAudioEngine() : nullptr)
            engine->SetLevelNotificationsListened(true);
    // Posted to this object: a call still queued when it is destroyed (a client leaving as the
    // program quits) is dropped with it, never left behind.
    // By name: the queued call is made and freed inside Qt, which the race checker sees as one.
    QMetaObject::invokeMethod(this, "SwitchSenders", Qt::QueuedConnection);
}

void NVTSPadlumeCommunicationService::SwitchSenders()
{
    // Decided by the count now, so that changes posted out of order agree.
    if (!mLevelMeterTimer || !mForegroundAppTimer)
        return;
    // Read once and used for both timers and for the engine, so the three cannot disagree when a
    // client comes or goes meanwhile.
    const bool clients = GetClientCount() > 0;
    // Starting a running QTimer would begin its interval again. With the check for activity, a
    // second client joining leaves the beat of the first undisturbed.
    for (QTimer* timer : {mLevelMeterTimer, mForegroundAppTimer}) {
        if (!clients)
            timer->stop();
        else if (!timer->isActive())
            timer->start();
    }
    // The levels sent are read from the devices: they run while a client hears them.
    if (auto engine = mConfigurationManager ? mConfigurationManager->GetAudioEngine() : nullptr)
        engine->SetLevelNotificationsListened(clients);
}

void NVTSPadlumeCommunicationService::setConfigurationObserver(std::weak_ptr<NVTSConfigurationObserver> observer)
{
    mConfigurationObserver = std::move(observer);
}

// Deletes the timer directly, which is allowed because this does not run inside the timer's own
// signal; performPendingSave has to defer it. Without a pending save it does nothing.
void NVTSPadlumeCommunicationService::releaseSaveMixerConfigTimer()
{
    if (!mSaveMixerConfigTimer)
        return;
    if (mSaveMixerConfigTimer->isActive())
        mSaveMixerConfigTimer->stop();
    QObject::disconnect(mSaveMixerConfigConnection);
    delete mSaveMixerConfigTimer;
    mSaveMixerConfigTimer = nullptr;
}

// The pointers are set to null because SendsNotifications and SwitchSenders take null to mean that
// there is nothing to run. Deleting a null pointer is harmless, so a second call does no damage.
void NVTSPadlumeCommunicationService::releaseNotificationTimer()
{
    delete mLevelMeterTimer;
    mLevelMeterTimer = nullptr;
    delete mForegroundAppTimer;
    mForegroundAppTimer = nullptr;
}

// --- method table ---

void NVTSPadlumeCommunicationService::OnConnected()
{
    struct Row {
        const char* method;
        Body body;  // null: answered on the server thread
    };
    // Static, so the table is built once for all objects. It therefore holds member pointers, and
    // the object is added only in the lambdas below.
    static const Row rows[] = {
        {"getApplicationInfo", nullptr},
        {"getMicrophoneConfig", &NVTSPadlumeCommunicationService::GetAllMicrophoneConfigsBody},
        {"setMicrophoneConfig", &NVTSPadlumeCommunicationService::SetMicrophoneConfigBody},
        {"getSwitchState", &NVTSPadlumeCommunicationService::GetSwitchStateBody},
        {"switchOutput", &NVTSPadlumeCommunicationService::SwitchOutputBody},
        {"getOutputConfig", &NVTSPadlumeCommunicationService::GetAllOutputInfoBody},
        {"setOutputConfig", &NVTSPadlumeCommunicationService::SetOutputConfigBody},
        {"getOutputs", &NVTSPadlumeCommunicationService::GetOutputsBody},
        {"setSelectedOutput", &NVTSPadlumeCommunicationService::SetSelectedOutputBody},
        {"addInput", &NVTSPadlumeCommunicationService::AddAppToInputGroupBody},
        {"getInputConfigs", &NVTSPadlumeCommunicationService::GetAllInputInfoBody},
        {"setInputConfig", &NVTSPadlumeCommunicationService::SetInputBody},
        {"setFilter", &NVTSPadlumeCommunicationService::SetFilterBody},
        {"setFilterBypass", &NVTSPadlumeCommunicationService::SetFilterBypassBody},
        {"getForegroundAppGroupIdentifier", &NVTSPadlumeCommunicationService::GetForegroundAppGroupIdentifierBody},
        {"getFilterConfig", &NVTSPadlumeCommunicationService::GetFilterConfigBody},
    };
    for (const Row& row : rows) {
        if (!row.body) {
            // Answered without a detour because the reply consists of constants and reads no
            // configuration. This object is passed as the context and comes back as the handler's
            // second argument.
            On(row.method, [this](RpcJsonRequest request, void* context) { GetApplicationInfo(std::move(request), context); },
               this);
            continue;
        }
        const Body body = row.body;
        // The other methods touch the configuration, so the server thread only hands them on and
        // returns without waiting for the answer.
        On(row.method, [this, body](RpcJsonRequest request, void*) { Post(std::move(request), body); }, this);
    }
}

// Moves the request into the queued call, since the caller's copy is gone by the time it runs. The
// captured object pointer may be dangling by then, so the token is checked before anything else.
void NVTSPadlumeCommunicationService::Post(RpcJsonRequest request, Body body)
{
    std::weak_ptr<int> alive = mAlive;
    NVTSThreadManager::dispatchToMainThread([this, alive, body, request = std::move(request)] {
        if (alive.expired())
            return;
        const NVTSRemoteChange remote;  // nothing a request does waits for the user
        (this->*body)(request);
    });
}

// Runs one change and then answers null, whether it changed something, was refused or found
// nothing to do. A client learns the outcome from the notifications that follow.
void NVTSPadlumeCommunicationService::ChangeAndAnswer(const RpcJsonRequest& request, Change change)
{
    // Taken out as an own copy because the repeating callback below may run long after the request
    // is gone.
    const Json params = ParamsOf(request);
    std::weak_ptr<int> alive = mAlive;
    {
        // Accepting a question repeats the whole body, or only the part that was refused (one
        // mix of several) followed by a save: the parts made at once are not made twice.
        const NVTSRemoteChange remote(
            [this, alive, change, params] {
                if (!alive.expired())
                    (this->*change)(params);
            },
            [this, alive] {
                // A repeated part only sets its one value and asks for no save of its own, which
                // is why this second callback exists.
                if (!alive.expired())
                    saveMixerConfiguration();
            });
        (this->*change)(params);
    }
    // The inner block has ended, so the remote change object is already destroyed when the answer
    // goes out.
    Answer(request, nullptr);
}

void NVTSPadlumeCommunicationService::Answer(const RpcJsonRequest& request, Json result)
{
    Send(RpcJsonResponse(request, std::move(result)));
}

void NVTSPadlumeCommunicationService::Notify(const char* method, Json params)
{
    Send(RpcJsonNotification(method, std::move(params)));
}

void NVTSPadlumeCommunicationService::Notify(const char* method) { Send(RpcJsonNotification(method)); }

// --- methods answered here ---

void NVTSPadlumeCommunicationService::GetApplicationInfo(RpcJsonRequest request, void* context)
{
    // A void pointer must be cast back to exactly the type it was made from. OnConnected passes
    // this class's own pointer, so casting to one of its base classes here would be wrong.
    auto* service = static_cast<NVTSPadlumeCommunicationService*>(context);
    service->Answer(request, {{"appID", "nvts"}, {"appName", "Norvane Tessaro"}, {"interfaceRevision", "7"}});
}

void NVTSPadlumeCommunicationService::GetSwitchStateBody(const RpcJsonRequest& request)
{
    // Without a front end the value is an empty string, so the answer keeps its shape.
    const std::string mix = mFrontEnd ? mFrontEnd->GetMonitoredMixerID() : std::string();
    Answer(request, {{"value", mix}});
}

void NVTSPadlumeCommunicationService::SwitchOutputBody(const RpcJsonRequest& request)
{
    if (mFrontEnd) {
        const std::string monitored = mFrontEnd->GetMonitoredMixerID();
        // Toggles between two mixes: from the monitor mix it goes to the stream mix, and from any
        // other value, an empty one included, to the monitor mix.
        mFrontEnd->EnableMonitoringForMixerID(monitored == kMixIDMonitor ? kMixIDStream : kMixIDMonitor);
        saveMixerConfiguration();
    }
    Answer(request, nullptr);
}

void NVTSPadlumeCommunicationService::GetForegroundAppGroupIdentifierBody(const RpcJsonRequest& request)
{
    // Returns what the foreground timer stored last and asks the system nothing. Both texts are
    // empty until a tick has found something, and ticks happen only while a client is connected.
    Answer(request, {{"identifier", mForegroundAppGroupIdentifier}, {"name", mForegroundAppName}});
}

// Answers null when the group or the filter is unknown, otherwise an array with exactly one
// object.
void NVTSPadlumeCommunicationService::GetFilterConfigBody(const RpcJsonRequest& request)
{
    const Json params = ParamsOf(request);
    const std::string identifier = Text(params, "identifier");
    const std::string filterID = Text(params, "filterID");
    auto group = mConfigurationManager ? mConfigurationManager->GetInputGroupWithID(identifier).lock() : nullptr;
    if (!group) {
        Answer(request, nullptr);
        return;
    }
    const auto filter = group->GetFilterConfigurationWithID(filterID);
    if (!filter) {
        Answer(request, nullptr);
        return;
    }
    // The stored plugin state goes out as an array of numbers from 0 to 255, one per byte.
    // Starting from an array makes a filter without settings give [] and not null.
    Json entry = {{"getPluginState", Json::array()}};
    for (uint8_t byte : filter->mFilterSettings)
        entry["getPluginState"].push_back(byte);
    // The path is added only if the plugin manager knows the plugin. Otherwise the key is missing,
    // and the state is still answered.
    if (const auto& plugins = mConfigurationManager->mPluginManager) {
        if (const auto plugin = plugins->GetPluginForIdentifier(filter->mPluginID))
            entry["getPluginFilePath"] = plugin->GetFilePath();
    }
    Answer(request, Json::array({std::move(entry)}));
}


// --- change methods: each body runs, then the request is answered null ---

void NVTSPadlumeCommunicationService::SetMicrophoneConfigBody(const RpcJsonRequest& request)
{
    ChangeAndAnswer(request, &NVTSPadlumeCommunicationService::SetMicrophoneConfig);
}

void NVTSPadlumeCommunicationService::SetOutputConfigBody(const RpcJsonRequest& request)
{
    ChangeAndAnswer(request, &NVTSPadlumeCommunicationService::SetOutputConfig);
}

void NVTSPadlumeCommunicationService::SetSelectedOutputBody(const RpcJsonRequest& request)
{
    ChangeAndAnswer(request, &NVTSPadlumeCommunicationService::SetSelectedOutput);
}

void NVTSPadlumeCommunicationService::SetInputBody(const RpcJsonRequest& request)
{
    ChangeAndAnswer(request, &NVTSPadlumeCommunicationService::SetInput);
}

void NVTSPadlumeCommunicationService::SetFilterBypassBody(const RpcJsonRequest& request)
{
    ChangeAndAnswer(request, &NVTSPadlumeCommunicationService::SetFilterBypass);
}

void NVTSPadlumeCommunicationService::SetFilterBody(const RpcJsonRequest& request)
{
    ChangeAndAnswer(request, &NVTSPadlumeCommunicationService::SetFilter);
}

// Changes one property of one microphone. It works on a copy of the settings and hands that to the
// manager at the end, so each early return leaves both the device and the file untouched.
void NVTSPadlumeCommunicationService::SetMicrophoneConfig(const Json& params)
{
    if (!mConfigurationManager)
        return;
    auto* devices = mConfigurationManager->GetSystemDeviceManager();
    // Stops before any lookup when no such microphone is connected, so stored settings of an
    // absent device are not changed from remote.
    if (!devices || !devices->GetSystemHasNorvaneMicrophoneInputs())
        return;
    const std::string identifier = Text(params, "identifier");
    const auto input = mConfigurationManager->getInputWithID(identifier).lock();
    if (!input)
        return;
    const auto stored = input->GetMicrophoneSettings();
    if (!stored)
        return;
    auto settings = std::make_shared<NVTSMicrophoneSettings>(*stored);  // the stored object stays as it is

    const bool adjust = Flag(params, "isAdjustVolume");
    const std::optional<double> value = Number(params, "value");
    const std::string property = Text(params, "property");

    // The numeric properties: a missing value changes nothing; an adjustment is in slider steps.
    auto numericTarget = [&](double current, bool sliderScale) -> std::optional<double> {
        // An empty result tells the branches below to return, so a numeric request without a
        // usable number changes nothing.
        if (!value)
            return std::nullopt;
        // The step is added on the slider scale and the sum converted back: a current value that
        // converts to 40 and a "value" of 5 give slider position 45.
        if (adjust)
            return EngineValueFromSlider(*value + NVTSValueConverter::convertFromEngineValue(current, false));
        // Used by "balance" alone, whose absolute values arrive as slider positions.
        if (sliderScale)
            return EngineValueFromSlider(*value);
        // Gain and output volume arrive as engine values when set absolutely, so they are only
        // kept within 0 to 1: 1.3 becomes 1.0.
        return std::clamp(*value, 0.0, 1.0);
    };

    // A relative step means something only for the three numeric properties. Without this check,
    // an adjustment of a switch would flip it.
    if (adjust && property != "gain" && property != "outputVolume" && property != "balance")
        return;
    if (property == "gain") {
        const auto target = numericTarget(settings->mGain, false);
        // A target within 0.001 of the present value ends the request here, without a device write
        // or a save. The other two numeric branches do the same.
        if (!target || Equal(*target, settings->mGain))
            return;
        settings->mGain = *target;
    } else if (property == "outputVolume") {
        const auto target = numericTarget(settings->mOutputVolume, false);
        if (!target || Equal(*target, settings->mOutputVolume))
            return;
        settings->mOutputVolume = *target;
    } else if (property == "Microphone GainLock") {
        // Switches flip and do not read "value", so sending the same request twice restores the
        // first state. The mute and peak branches below work alike.
        settings->mGainLock = !settings->mGainLock;
    } else if (property == "balance") {
        const auto target = numericTarget(settings->mDirectMonitorVolume, true);
        if (!target || Equal(*target, settings->mDirectMonitorVolume))
            return;
        settings->mDirectMonitorVolume = *target;
    } else if (property == "Microphone LowCut") {
        // The simple low cut is taken only for this kind of microphone. The interface has its own
        // property below, with three settings instead of two.
        if (!input->GetDeviceType().GetIsTessaroMicrophone())
            return;
        settings->mLowCut = !settings->mLowCut;
    } else if (property == "XLR Low Cut Type") {
        if (!input->GetDeviceType().GetIsCirroInterface())
            return;
        // Steps through 0, 1, 2 and back to 0, one step per request.
        settings->mXLRLowCutType = settings->mXLRLowCutType == 2 ? 0 : settings->mXLRLowCutType + 1;
    } else if (property == "Microphone Peakveil") {
        settings->mPeakveil = !settings->mPeakveil;
    } else if (property == "Microphone Mute") {
        settings->mMute = !settings->mMute;
    } else {
        // An unknown property name leaves without a device write and without a save.
        return;
    }
    // The one place where the changed copy becomes the stored settings, reached only if a branch
    // above has altered it.
    mConfigurationManager->SetMicrophoneSettingsForInput(identifier, settings);
    saveMixerConfiguration();
}

// Sets the level or mute of a mix output. Missing outputs, unknown properties and unchanged levels
// end it without a save.
void NVTSPadlumeCommunicationService::SetOutputConfig(const Json& params)
{
    if (!mConfigurationManager)
        return;
    const std::string mixerID = Text(params, "mixerID");
    // kMixAll stands for no single output, so the stream mix's output is looked up in its place.
    // The level branch compares with that output and sets it.
    const bool all = mixerID == kMixAll;
    const auto output =
        mConfigurationManager->getOutputWithID(mConfigurationManager->GetOutputIDForMixerID(all ? kMixIDStream : mixerID),
                                               false)
            .lock();
    if (!output)
        return;
    const std::string property = Text(params, "property");
    if (property == "Output Level") {
        const auto value = Number(params, "value");
        if (!value)
            return;
        const double volume = EngineValueFromSlider(*value);
        if (Equal(volume, output->mVolume))
            return;
        // Addresses the output by its own identifier, while the mute branch below addresses mixes.
        // That is why only the mute branch has to treat kMixAll separately.
        mConfigurationManager->SetVolumeForOutputWithID(output->mIdentifier, volume, Flag(params, "forceLink"));
        saveMixerConfiguration();
    } else if (property == "Output Mute") {
        // There is no comparison with the present state here, so each mute request leads to a
        // save. A missing or non-boolean "value" reads as false and unmutes.
        const bool muted = Flag(params, "value");
        if (all) {
            mConfigurationManager->SetOutputNodeMutedForMixer(kMixIDMonitor, muted);
            mConfigurationManager->SetOutputNodeMutedForMixer(kMixIDStream, muted);
        } else {
            mConfigurationManager->SetOutputNodeMutedForMixer(mixerID, muted);
        }
        saveMixerConfiguration();
    }
}

// Picks the device that a mix plays on. A mix identifier without an output ends the request before
// anything is changed or saved.
void NVTSPadlumeCommunicationService::SetSelectedOutput(const Json& params)
{
    if (!mConfigurationManager)
        return;
    const std::string mixerID = Text(params, "mixerID");
    const auto output = mConfigurationManager->GetOutputForMixerID(mixerID);
    if (!output)
        return;
    const std::string name = Text(params, "name");
    const std::string identifier = Text(params, "identifier");
    // The monitor mix exchanges the output itself. The stream mix keeps its output and changes
    // only the secondary device behind it, so GetOutputsBody reports the selection from a
    // different field for each.
    if (mixerID == kMixIDMonitor)
        mConfigurationManager->ChangeOutputWithIDToID(output->mIdentifier, identifier);
    else if (mixerID == kMixIDStream)
        mConfigurationManager->ChangeSecondaryOutputOfOuputWithIDToID(output->mIdentifier, identifier, name);
    saveMixerConfiguration();
}

// Puts the frontmost application into a group. Unlike the other changes it answers for itself,
// because the client gets the outcome as true or false.
void NVTSPadlumeCommunicationService::AddAppToInputGroupBody(const RpcJsonRequest& request)
{
    bool outcome = false;
    if (mConfigurationManager) {
        // Asked once, before the search, so all devices are compared with the same application
        // even if the user switches meanwhile.
        const std::string front = NVTSDeviceObserverAppAudio::GetBundleIDOfFrontmostApplication();
        std::shared_ptr<NVTSSystemInputDevice> application;
        if (auto* devices = mConfigurationManager->GetSystemDeviceManager()) {
            // Only applications offered as audio inputs qualify. If the frontmost one is not among
            // them, the answer is false and no notice is sent.
            for (const auto& device : devices->GetAppAudioInputs()) {
                if (device && device->mIdentifier == front) {
                    application = device;
                    break;
                }
            }
        }
        if (application) {
            const std::string groupID = Text(ParamsOf(request), "identifier");
            // The front end makes the selection, so without one the outcome stays false.
            if (mFrontEnd)
                outcome = mFrontEnd->SelectInputDeviceInGroup(groupID, application->mIdentifier, mConfigurationManager);
            Notify("inputsChanged");
        }
    }
    Answer(request, {{"value", outcome}});
}

// Sets volume or mute of an input group in one mix or in both. The identifier has to name a group,
// otherwise nothing happens.
void NVTSPadlumeCommunicationService::SetInput(const Json& params)
{
    if (!mConfigurationManager)
        return;
    const std::string identifier = Text(params, "identifier");
    if (!mConfigurationManager->GetInputGroupWithID(identifier).lock())
        return;
    const std::string property = Text(params, "property");
    const std::string mixerID = Text(params, "mixerID");
    const bool forceLink = Flag(params, "forceLink");
    const bool all = mixerID == kMixAll;
    if (property == "Volume") {
        const auto value = Number(params, "value");
        if (!value)
            return;
        const double volume = EngineValueFromSlider(*value);
        // Collects over both mixes whether at least one setter took the value, so a request that
        // changed nothing does not write the file.
        bool changed = false;
        for (const std::string& mix : all ? std::vector<std::string>{kMixIDMonitor, kMixIDStream}
                                         : std::vector<std::string>{mixerID}) {
            // Checked per mix: for a volume of 0.5 with the monitor at 0.5 and the stream at 0.8,
            // only the stream is set.
            if (Equal(volume, mConfigurationManager->GetInputNodeVolumeForMixer(identifier, mix)))
                continue;
            // Has to live across the setter call below, since it describes what to repeat if that
            // call is held back by a question. The values are captured by copy and the manager
            // weakly, because the answer may come much later.
            const NVTSRemoteChange::Part part([weak = Weak(mConfigurationManager), identifier, mix, volume, forceLink] {
                if (const auto manager = weak.lock())
                    manager->SetInputNodeVolumeForMixer(identifier, mix, volume, forceLink);
            });
            // A false result does not count as a change. If the user accepts afterwards, the part
            // above runs and the save comes from the second callback in ChangeAndAnswer.
            if (mConfigurationManager->SetInputNodeVolumeForMixer(identifier, mix, volume, forceLink))
                changed = true;
        }
        if (changed)
            saveMixerConfiguration();
    } else if (property == "Mute") {
        const bool muted = Flag(params, "value");
        for (const std::string& mix : all ? std::vector<std::string>{kMixIDMonitor, kMixIDStream}
                                         : std::vector<std::string>{mixerID}) {
            // One part per mix, so accepting a question about one does not mute the other a second
            // time.
            const NVTSRemoteChange::Part part([weak = Weak(mConfigurationManager), identifier, mix, muted] {
                if (const auto manager = weak.lock())
                    manager->SetInputNodeMutedForMixer(identifier, mix, muted);
            });
            mConfigurationManager->SetInputNodeMutedForMixer(identifier, mix, muted);
        }
        // The mute setter's outcome is not looked at, so this branch asks for a save each time.
        saveMixerConfiguration();
    }
}

// Bypasses or restores all filters of a group in one mix or in both.
void NVTSPadlumeCommunicationService::SetFilterBypass(const Json& params)
{
    if (!mConfigurationManager)
        return;
    const std::string identifier = Text(params, "identifier");
    auto group = mConfigurationManager->GetInputGroupWithID(identifier).lock();
    if (!group)
        return;
    const std::string mixerID = Text(params, "mixerID");
    const bool value = Flag(params, "value");
    // The identifier may also name a member of another group. The bypass is then set on that
    // parent, because it applies to a group as a whole.
    if (auto parent = mConfigurationManager->GetInputGroupWithChildInputID(identifier).lock())
        group = parent;
    const std::string target = group->GetIdentifier();
    if (mixerID == kMixAll) {
        mConfigurationManager->SetAllFiltersBypassedForInputWithIDAndMixer(target, kMixIDMonitor, value, true);
        mConfigurationManager->SetAllFiltersBypassedForInputWithIDAndMixer(target, kMixIDStream, value, true);
    } else {
        mConfigurationManager->SetAllFiltersBypassedForInputWithIDAndMixer(target, mixerID, value, true);
    }
}

// Switches one filter on or off. Filters of the group itself are handled here and a microphone's
// built-in ones by SetDefaultFilterBypass, which sorts out by itself whether it is concerned.
void NVTSPadlumeCommunicationService::SetFilter(const Json& params)
{
    if (!mConfigurationManager)
        return;
    const std::string identifier = Text(params, "identifier");
    const auto group = mConfigurationManager->GetInputGroupWithID(identifier).lock();
    if (!group)
        return;
    const std::string filterID = Text(params, "filterID");
    if (group->GetFilterConfigurationWithID(filterID)) {
        mConfigurationManager->ChangeStateForInputFilterConfig(identifier, filterID, Flag(params, "value"), false);
        // Comes after the state change, so the engine is brought up to date with the new state.
        mConfigurationManager->updateAudioEngineWithActiveConfiguration();
    }
    // Called whether or not the group had the filter. For an identifier other than the two
    // built-in names it returns without effect.
    SetDefaultFilterBypass(params);
}

void NVTSPadlumeCommunicationService::SetDefaultFilterBypass(const Json& params)
{
    if (!mConfigurationManager)
        return;
    const std::string filterID = Text(params, "filterID");
    const std::string identifier = Text(params, "identifier");
    const auto group = mConfigurationManager->GetInputGroupWithID(identifier).lock();
    if (!group)
        return;
    if (filterID != kSampleRecorderName && filterID != kDenoiseEffectName)
        return;
    // Only a group with an exclusive microphone has these filters to switch, and that microphone
    // must really carry the one asked for.
    const auto microphone = group->GetExclusiveCirroMicInput();
    if (!microphone || !microphone->GetDefaultFilterConfigurationWithID(filterID))
        return;
    const bool value = Flag(params, "value");
    // True writes 1.0 and false 0.0. CopyInputGroupConfigToJson reads this parameter for the
    // denoise effect and reports anything but 0.0 as active, so despite the parameter's name a
    // "value" of true means on.
    NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance()->setPluginParameterWithName(
        microphone->GetIdentifier(), filterID, kDenoiseBypass, value ? 1.0f : 0.0f);
    // The plugin parameter is addressed by the microphone's identifier, the configuration by the
    // one from the request. Both are written so that the running plugin and the stored state
    // agree.
    mConfigurationManager->ChangeStateForInputDefaultFilterConfig(identifier, filterID, value);
}

// --- delayed save ---

void NVTSPadlumeCommunicationService::saveMixerConfiguration()
{
    // A waiting timer already covers this request. It is not started again, so a long slider
    // movement is still saved at intervals and not only after it stops.
    if (mSaveMixerConfigTimer)
        return;
    mSaveMixerConfigTimer = new QTimer();
    mSaveMixerConfigTimer->setSingleShot(true);
    mSaveMixerConfigTimer->setInterval(kSaveDelayMs);
    // The connection is kept so that both ways of ending the wait can cut it before the timer
    // goes.
    mSaveMixerConfigConnection =
        NVQTSafeConnect::SafeConnect(mSaveMixerConfigTimer, &QTimer::timeout, this, [this] { performPendingSave(); });
    mSaveMixerConfigTimer->start();
}

// Writes the configuration as it is at this moment, including changes made after the save was
// asked for. Without a waiting timer there is nothing to save and it returns.
void NVTSPadlumeCommunicationService::performPendingSave()
{
    if (!mSaveMixerConfigTimer)
        return;
    // Without a file manager or a configuration manager nothing is written, but the wait still
    // ends below, so later requests can start a new one.
    if (auto* files = NVTSConfigurationFileManager::sharedManager(); files && mConfigurationManager)
        files->SavePersistentConfiguration(mConfigurationManager->GetActiveConfiguration());
    // Deleting the timer from inside its own signal is deferred.
    QObject::disconnect(mSaveMixerConfigConnection);
    mSaveMixerConfigTimer->stop();
    mSaveMixerConfigTimer->deleteLater();
    // Cleared at once although the object lives until the event loop deletes it, so the next save
    // request creates a fresh timer.
    mSaveMixerConfigTimer = nullptr;
}

// --- configuration notifications ---

void NVTSPadlumeCommunicationService::didChangeInputList() { Notify("inputsChanged"); }

void NVTSPadlumeCommunicationService::didChangeInputToInputWithID() { Notify("inputsChanged"); }

// Looks the identifier up, which is why it insists on the main thread. An identifier that names no
// group is not passed on to the clients.
void NVTSPadlumeCommunicationService::didEnableInputWithIdentifier(const std::string& inputID)
{
    NVTSThreadManager::assertMainThread();
    if (mConfigurationManager && mConfigurationManager->GetInputGroupWithID(inputID).lock())
        Notify("inputEnabled", {{"identifier", inputID}});
}

void NVTSPadlumeCommunicationService::didDisableInputWithIdentifier(const std::string& inputID)
{
    NVTSThreadManager::assertMainThread();
    if (mConfigurationManager && mConfigurationManager->GetInputGroupWithID(inputID).lock())
        Notify("inputDisabled", {{"identifier", inputID}});
}

void NVTSPadlumeCommunicationService::didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID,
                                                              double volume)
{
    // Converted back to the slider scale, the same one in which SetInput takes a "Volume", so
    // clients can compare the two directly.
    Notify("inputVolumeChanged", {{"identifier", inputID},
                                  {"mixerID", mixerID},
                                  {"value", NVTSValueConverter::convertFromEngineValue(volume, false)}});
}

void NVTSPadlumeCommunicationService::didChangeMuteForInput(const std::string& inputID, const std::string& mixerID,
                                                            bool muted)
{
    Notify("inputMuteChanged", {{"identifier", inputID}, {"mixerID", mixerID}, {"value", muted}});
}

void NVTSPadlumeCommunicationService::didChangeNameForInput(const std::string& inputID, const std::string& name)
{
    Notify("inputNameChanged", {{"identifier", inputID}, {"value", name}});
}

// Sends the new value of one microphone property. Only the identifier and the key are passed in,
// so the value is read from the current settings, and without settings nothing is sent.
void NVTSPadlumeCommunicationService::didChangeHardware(const std::string& inputID, const std::string& key)
{
    NVTSThreadManager::assertMainThread();
    if (!mConfigurationManager)
        return;
    const auto input = mConfigurationManager->getInputWithID(inputID).lock();
    const auto settings = input ? input->GetMicrophoneSettings() : nullptr;
    if (!settings)
        return;
    // Takes its JSON type from the property: a number for gain and volumes, a boolean for
    // switches, an integer for the low cut type. The volumes stay engine values, as in the answer
    // to "getMicrophoneConfig". An unknown key sends nothing.
    Json value;
    if (key == kMicrophoneGain)
        value = settings->mGain;
    else if (key == kMicrophoneOutputVolume)
        value = settings->mOutputVolume;
    else if (key == kMicrophoneDirectMonitorVolume)
        value = settings->mDirectMonitorVolume;
    else if (key == kMicrophoneLowCut)
        value = settings->mLowCut;
    else if (key == kXLRLowCutType)
        value = settings->mXLRLowCutType;
    else if (key == kMicrophonePeakveil)
        value = settings->mPeakveil;
    else if (key == kMicrophoneGainLock)
        value = settings->mGainLock;
    else if (key == kMicrophoneMute)
        value = settings->mMute;
    else
        return;
    Notify("microphoneConfigChanged", {{"identifier", inputID}, {"property", key}, {"value", std::move(value)}});
}

void NVTSPadlumeCommunicationService::didChangeOutputList() { Notify("outputsChanged"); }

void NVTSPadlumeCommunicationService::didLoadActiveConfiguration() { Notify("profileChanged"); }

void NVTSPadlumeCommunicationService::didChangeMixerToOutputWithID(const std::string& mixerID,
                                                                   const std::string& outputID)
{
    Notify("selectedOutputChanged", {{"identifier", outputID}, {"mixerID", mixerID}});
}

void NVTSPadlumeCommunicationService::didChangeVolumeForOutputWithID(const std::string& mixerID,
                                                                     const std::string& outputID, double volume)
{
    // On the slider scale, like the input volumes, and matching what "Output Level" accepts.
    Notify("outputVolumeChanged", {{"identifier", outputID},
                                   {"mixerID", mixerID},
                                   {"value", NVTSValueConverter::convertFromEngineValue(volume, false)}});
}

void NVTSPadlumeCommunicationService::didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted)
{
    Notify("outputMuteChanged", {{"mixerID", mixerID}, {"value", muted}});
}

void NVTSPadlumeCommunicationService::didSetMonitorIdentifierForMixer()
{
    // The callback does not say which mix is meant, so the front end is asked, and without one an
    // empty string is sent.
    Notify("outputSwitched", {{"value", mFrontEnd ? mFrontEnd->GetMonitoredMixerID() : std::string()}});
}

void NVTSPadlumeCommunicationService::didChangeFilterState(const std::string& inputID, const std::string& filterID,
                                                           bool on)
{
    Notify("filterChanged", {{"filterID", filterID}, {"identifier", inputID}, {"value", on}});
}

void NVTSPadlumeCommunicationService::didChangeFilterBypassStateForInputAndMixer(const std::string& inputID,
                                                                                 const std::string& mixerID,
                                                                                 bool bypassed)
{
    Notify("filterBypassStateChanged", {{"identifier", inputID}, {"mixerID", mixerID}, {"value", bypassed}});
}

void NVTSPadlumeCommunicationService::didAddFilterToInput(const std::string& inputID, const std::string& filterID)
{
    NVTSThreadManager::assertMainThread();
    if (!mConfigurationManager)
        return;
    // Looked up again because only the identifiers were passed in. If the filter cannot be found,
    // no notice goes out.
    const auto filter = mConfigurationManager->GetFilterConfigurationWithIDForInputWithID(inputID, filterID);
    if (!filter)
        return;
    // The activity refers to the monitor mix alone. A filter active only in the stream mix is
    // announced with false.
    Json params = {{"filterID", filterID},
                   {"identifier", inputID},
                   {"isActive", filter->mActiveMixerIDs.count(kMixIDMonitor) != 0},
                   {"name", filter->mPluginDisplayName},
                   {"pluginID", filter->mPluginID}};
    if (const auto& plugins = mConfigurationManager->mPluginManager) {
        if (const auto plugin = plugins->GetPluginForIdentifier(filter->mPluginID))
            params["pluginFilePath"] = plugin->GetFilePath();
    }
    Notify("filterAdded", std::move(params));
}

void NVTSPadlumeCommunicationService::didChangeFilterPosition(const std::string& inputID, const std::string& filterID,
                                                              size_t from, size_t to)
{
    // The two positions go out as one array, old place first: moving the first filter to the third
    // place gives [0, 2]. The casts fix the width of the numbers on each platform.
    Notify("filterPositionChanged",
           {{"filterID", filterID}, {"identifier", inputID}, {"value", Json::array({uint64_t(from), uint64_t(to)})}});
}

void NVTSPadlumeCommunicationService::didRemoveFilterFromInput(const std::string& inputID,
                                                               const std::string& filterID)
{
    Notify("filterRemoved", {{"filterID", filterID}, {"identifier", inputID}});
}

// --- periodic senders ---

bool NVTSPadlumeCommunicationService::StoreLevelAtArrayIndex(const Amplitude& level, std::vector<Amplitude>& levels,
                                                             size_t position)
{
    // Compares with the level stored last, not the one measured last, so slow drifts add up. With
    // 0.500 stored, 0.508 is ignored and 0.512 replaces it. One channel moving far enough is
    // sufficient, and then both are stored.
    if (position < levels.size()) {
        Amplitude& stored = levels[position];
        if (std::fabs(stored.left - level.left) > kLevelStep || std::fabs(stored.right - level.right) > kLevelStep) {
            stored = level;
            return true;
        }
        return false;
    }
    // A position past the end is appended and counts as a change. Callers must therefore count up
    // from 0 without gaps, otherwise the level would land at another index than the one asked for.
    levels.push_back(level);
    return true;
}

// Builds the full level message on each tick but sends it only if at least one input or output
// moved noticeably.
void NVTSPadlumeCommunicationService::levelMeterNotificationTimer()
{
    if (GetClientCount() == 0 || !mConfigurationManager)
        return;
    Json params = Json::object();
    bool changed = false;
    const uint64_t count = mConfigurationManager->getInputCount();
    // Counts groups, not top-level positions: with a plain input at index 0 and a group at index
    // 1, the group is stored at position 0. Using the index would leave gaps that
    // StoreLevelAtArrayIndex cannot represent.
    size_t position = 0;
    for (uint64_t index = 0; index < count; ++index) {
        const auto group = mConfigurationManager->getInputGroupAtIndex(index).lock();
        if (!group)
            continue;  // a plain top-level input is not listed
        const auto microphone = group->GetExclusiveCirroMicInput();
        const bool isMicrophone = microphone && group->GetIsAvailable();
        // An available exclusive microphone is reported under its own identifier and any other
        // group under the group's.
        const std::string reported = isMicrophone ? microphone->GetIdentifier() : group->GetIdentifier();

        double left = 0;
        double right = 0;
        mConfigurationManager->GetCombinedSoundLevelsOfInputs(group->GetDeviceIdentifiers(), left, right);
        // The store call stands in the condition itself, so it runs for each group even after a
        // change was found. Skipping it then would leave old levels behind for the next
        // comparison.
        if (StoreLevelAtArrayIndex({left, right}, mInputLevels, position++))
            changed = true;
        if (isMicrophone)
            params["microphoneLevel"] = LevelPair(left, right);

        // The measured level is scaled by the group's volume in each mix: a left level of 0.8 with
        // a monitor volume of 0.5 is sent as 0.4.
        const double local = group->GetVolumeForMixer(kMixIDMonitor);
        const double stream = group->GetVolumeForMixer(kMixIDStream);
        params["mixerList"].push_back({{"identifier", reported},
                                       {"localMixer", LevelPair(left * local, right * local)},
                                       {"streamMixer", LevelPair(left * stream, right * stream)}});
    }
    const char* mixes[] = {kMixIDMonitor, kMixIDStream};
    // Position 0 is the monitor mix and 1 the stream mix. The reads below rely on this order and
    // on both entries existing, which this loop ensures.
    for (size_t position = 0; position < 2; ++position) {
        double left = 0;
        double right = 0;
        mConfigurationManager->GetCurrentOutputSoundLevel(mConfigurationManager->GetOutputIDForMixerID(mixes[position]),
                                                          left, right);
        if (StoreLevelAtArrayIndex({left, right}, mOutputLevels, position))
            changed = true;
    }
    // During silence or a steady tone the finished message is thrown away, so idle clients get no
    // traffic.
    if (!changed)
        return;
    params["identifier"] = mConfigurationManager->GetOutputIDForMixerID(kMixIDMonitor);
    // Taken from the store, so an output level may trail the measured one by as much as the
    // comparison step.
    params["localMixer"] = LevelPair(mOutputLevels[0].left, mOutputLevels[0].right);
    params["streamMixer"] = LevelPair(mOutputLevels[1].left, mOutputLevels[1].right);
    Notify("realTimeChanges", std::move(params));
}

// Finds the frontmost application and its group and tells the clients only about differences from
// the last tick. It looks among the audio applications first, then among the members of the
// groups, and last clears whatever no longer applies.
void NVTSPadlumeCommunicationService::foregroundAppNotificationTimer()
{
    if (GetClientCount() == 0 || !mConfigurationManager)
        return;
    std::string front;
    bool nameSent = false;
    bool groupFound = false;
    // Sends only when the group differs from the stored one, so both searches may call it on each
    // tick without repeating a notice.
    auto storeGroup = [this](const std::string& groupID) {
        if (groupID == mForegroundAppGroupIdentifier)
            return;
        mForegroundAppGroupIdentifier = groupID;
        Notify("foregroundAppIdentifierChanged", {{"identifier", mForegroundAppGroupIdentifier}});
    };

    if (auto* devices = mConfigurationManager->GetSystemDeviceManager()) {
        for (const auto& device : devices->GetAppAudioInputs()) {
            if (!device)
                continue;
            // Set only inside the loops, so it stays empty when there is no candidate to compare
            // with. The comparison further down depends on that.
            front = NVTSDeviceObserverAppAudio::GetBundleIDOfFrontmostApplication();
            if (device->mIdentifier != front)
                continue;
            if (device->mName != mForegroundAppName) {
                mForegroundAppName = device->mName;
                Notify("foregroundAppNameChanged", {{"name", mForegroundAppName}});
                // Remembered so that the check for a changed application further down does not
                // clear the name just stored.
                nameSent = true;
            }
            if (const auto group = mConfigurationManager->GetInputGroupWithChildInputID(device->mIdentifier).lock()) {
                groupFound = true;
                storeGroup(group->GetIdentifier());
            }
            break;
        }
    }
    // The second try compares the members' own identifiers. It serves a frontmost application that
    // is missing from the device list or for which no group was found by that route.
    if (!groupFound) {
        const uint64_t count = mConfigurationManager->getInputCount();
        for (uint64_t index = 0; index < count; ++index) {
            const auto group = mConfigurationManager->getInputGroupAtIndex(index).lock();
            if (!group)
                continue;
            for (const auto& member : group->GetInputs()) {
                front = NVTSDeviceObserverAppAudio::GetBundleIDOfFrontmostApplication();
                if (member && member->GetIdentifier() == front) {
                    groupFound = true;
                    storeGroup(group->GetIdentifier());
                }
            }
        }
    }
    // The frontmost application is another one than at the last tick. If no name was stored above,
    // the old name is cleared, so after a switch to an application outside the list clients
    // receive an empty name.
    if (mFrontmostBundleID != front) {
        if (!nameSent)
            mForegroundAppName.clear();
        mFrontmostBundleID = front;
        Notify("foregroundAppNameChanged", {{"name", mForegroundAppName}});
    }
    // Nothing in front belongs to a group any more. The test for a stored identifier makes this a
    // single notice and not one per tick.
    if (!groupFound && !mForegroundAppGroupIdentifier.empty()) {
        mForegroundAppGroupIdentifier.clear();
        Notify("foregroundAppIdentifierChanged", {{"identifier", ""}});
    }
}

// --- JSON views and the four describing reads ---

namespace {

// Keeps the order of the table and writes each step as a pair, engine value first: a single step
// of 0.5 and 20 gives [[0.5, 20.0]].
Json LookupTable(const std::vector<std::pair<double, double>>& table)
{
    Json pairs = Json::array();
    for (const auto& [engine, decibels] : table)
        pairs.push_back(Json::array({engine, decibels}));
    return pairs;
}

// A result starts as null and becomes an array at its first element.
void Append(Json& result, Json element)
{
    if (result.is_null())
        result = Json::array();
    result.push_back(std::move(element));
}

// The activity is passed in and not read from the filter, because for the denoise effect it comes
// from a plugin parameter and not from the mixes.
Json EffectObject(const NVTSFilterConfiguration& filter, bool isActive)
{
    return {{"filterID", filter.mFilterConfigID},
            {"isActive", isActive},
            {"name", filter.mPluginDisplayName},
            {"pluginID", filter.mPluginID}};
}

bool ActiveInMonitorMix(const NVTSFilterConfiguration& filter) { return filter.mActiveMixerIDs.count(kMixIDMonitor) > 0; }

// The candidates for the monitor mix in the order of the mixer window's output list (the front
// end's), else in the order given.
NVTSSystemOutputDeviceList SortLocalOutputCandidates(const NVTSPadlumeFrontEndInterface* frontEnd,
                                                     const NVTSSystemOutputDeviceList& candidates)
{
    // Without a front end there is no list to follow, so the candidates come back unchanged.
    if (!frontEnd)
        return candidates;
    const std::vector<std::shared_ptr<NVTSSystemDevice>> devices(candidates.begin(), candidates.end());
    NVTSSystemOutputDeviceList sorted;
    // The front end works on the base class, so its results are cast back. Whatever is null or not
    // an output is dropped, which lets the caller use the entries unchecked.
    for (const auto& device : frontEnd->SortLocalOutputDevices(devices))
        if (auto output = std::dynamic_pointer_cast<NVTSSystemOutputDevice>(device))
            sorted.push_back(std::move(output));
    return sorted;
}

}  // namespace

// Gives the device number that clients see, or -1 for null and for devices of another kind.
// GetAllMicrophoneConfigsBody chooses its lookup tables by the same numbers, so the two must
// change together.
int8_t NVTSPadlumeCommunicationService::GetJSONDeviceType(const std::shared_ptr<NVTSInputConfiguration>& input)
{
    if (!input)
        return -1;
    const NVTSDeviceType type = input->GetDeviceType();
    if (type.GetIsCirroSolo())
        return 0;
    if (type.GetIsCirroStudio())
        return 1;
    if (type.GetIsCirroInterface())
        return 2;
    if (type.GetIsCirroMini())
        return 3;
    return -1;
}

// Returns the icon as PNG bytes in base64. Without an item, a front end or a picture the result is
// an empty string.
std::string NVTSPadlumeCommunicationService::getPNGChannelIcon(
    const std::shared_ptr<NVTSEngineItemConfiguration>& item) const
{
    if (!item || !mFrontEnd)
        return {};
    QPixmap pixmap;
    mFrontEnd->AppIconPixmapForDeviceIdentifier(item->GetIdentifier(), QString::fromStdString(item->GetName()), pixmap,
                                                144, 144);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null pixmap is not saved, so the buffer stays empty and so does the encoded text.
    if (!pixmap.isNull())
        pixmap.save(&buffer, "PNG", -1);
    return bytes.toBase64().toStdString();
}

std::string NVTSPadlumeCommunicationService::getIconBackgroundColorForInputGroupId(const std::string& groupIdentifier)
{
    const std::string variable = NVTSEngineConfigurationTools::GetIconBackgroundColorForInputGroup(groupIdentifier);
    // Starts out invalid, and Qt names an invalid colour "#000000". Without a style object the
    // answer is therefore black and not an empty text.
    QColor colour;
    if (auto* style = NQUStyleCore::instance())
        colour = style->variableColor(QString::fromStdString(variable));
    return colour.name().toStdString();
}

// Describes one group for "getInputConfigs" by adding keys to the given object. With a null group
// or without a manager the object stays as it was.
void NVTSPadlumeCommunicationService::CopyInputGroupConfigToJson(const std::shared_ptr<NVTSInputConfigurationGroup>& group,
                                                                 Json& object) const
{
    if (!group || !mConfigurationManager)
        return;
    const std::string identifier = group->GetIdentifier();
    object["name"] = group->GetDisplayName();
    object["identifier"] = identifier;
    object["inputType"] = int(group->GetItemType());
    object["isAvailable"] = group->GetIsAvailable();
    object["isLinked"] = group->GetVolumesLinked();
    object["iconData"] = getPNGChannelIcon(group);
    object["bgColor"] = getIconBackgroundColorForInputGroupId(identifier);
    const auto microphone = group->GetExclusiveCirroMicInput();
    object["isCirroMicInput"] = microphone != nullptr;

    // "filters" and "inputs" come into being with their first element, so a group without filters
    // or members has no such key, not an empty array.
    for (const auto& member : group->GetInputs()) {
        for (const auto& filter : member->GetDefaultFilterConfigurations()) {
            // The sample recorder is not shown to clients at all. The denoise effect is left to
            // the loop below, where its state comes from the plugin.
            if (filter->mPluginDisplayName == kSampleRecorderName || filter->mPluginDisplayName == kDenoiseEffectName)
                continue;
            object["filters"].push_back(EffectObject(*filter, ActiveInMonitorMix(*filter)));
        }
        object["inputs"].push_back({{"identifier", member->GetIdentifier()}, {"inputType", int(member->GetItemType())}});
    }

    // Each mix becomes an array that is read by position: muted, volume on the slider scale, all
    // filters bypassed. Changing the order would change the meaning for clients.
    for (const auto& [member, mix] : {std::pair{"localMixer", kMixIDMonitor}, std::pair{"streamMixer", kMixIDStream}}) {
        object[member] = Json::array(
            {mConfigurationManager->GetInputNodeMutedForMixer(identifier, mix),
             NVTSValueConverter::convertFromEngineValue(mConfigurationManager->GetInputNodeVolumeForMixer(identifier, mix),
                                                        false),
             group->GetAllFiltersAreBypassedForMixer(mix)});
    }

    // A list of its own, so adding the microphone's built-in filters below does not alter the
    // group.
    NVTSFilterConfigurationList effects = group->GetFilterConfigurations();
    if (microphone) {
        const auto defaults = microphone->GetDefaultFilterConfigurations();
        effects.insert(effects.end(), defaults.begin(), defaults.end());
    }
    for (const auto& filter : effects) {
        if (filter->mPluginDisplayName == kSampleRecorderName)
            continue;
        bool isActive = ActiveInMonitorMix(*filter);
        if (filter->mPluginDisplayName == kDenoiseEffectName) {
            // The mixes say nothing about this effect, so the result from above is discarded. It
            // counts as off without a microphone; otherwise a parameter of 1.0 gives on and 0.0
            // gives off, matching what SetDefaultFilterBypass writes.
            isActive = false;
            if (microphone) {
                const float bypass =
                    NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance()
                        ->getPluginParameterValueWithName(microphone->GetIdentifier(), kDenoiseEffectName, kDenoiseBypass);
                isActive = !(bypass == 0.0f);  // NaN counts as set
            }
        }
        object["filters"].push_back(EffectObject(*filter, isActive));
    }
}

// Writes mute state and slider volume for both mixes. A mix without an output gets -1 twice, so
// both keys exist and hold two elements in either case.
void NVTSPadlumeCommunicationService::CopySelectedOutputConfigToParams(Json& object) const
{
    for (const auto& [member, mix] : {std::pair{"streamMixer", kMixIDStream}, std::pair{"localMixer", kMixIDMonitor}}) {
        std::shared_ptr<NVTSOutputConfiguration> output;
        if (mConfigurationManager)
            output = mConfigurationManager->getOutputWithID(mConfigurationManager->GetOutputIDForMixerID(mix), false).lock();
        if (output)
            object[member] = Json::array({output->mMuted, NVTSValueConverter::convertFromEngineValue(output->mVolume, false)});
        else
            object[member] = Json::array({-1, -1});
    }
}

// Lists the exclusive microphones of the groups with their settings. The result starts as null and
// stays so if there are none, so clients must expect null in place of an array.
void NVTSPadlumeCommunicationService::GetAllMicrophoneConfigsBody(const RpcJsonRequest& request)
{
    Json result;
    // Without a manager the count is 0, which keeps the loop from using the null pointer.
    // GetAllInputInfoBody relies on the same step.
    const uint64_t count = mConfigurationManager ? mConfigurationManager->getInputCount() : 0;
    for (uint64_t index = 0; index < count; ++index) {
        const auto group = mConfigurationManager->getInputGroupAtIndex(size_t(index)).lock();
        if (!group)
            continue;  // a top-level position that is not a group
        const auto microphone = group->GetExclusiveCirroMicInput();
        if (!microphone)
            continue;
        const auto settings = microphone->GetMicrophoneSettings();
        // A microphone without stored settings is left out entirely, since there would be no
        // values to report.
        if (!settings)
            continue;
        const int deviceType = GetJSONDeviceType(microphone);
        Json entry = {{"name", microphone->GetDisplayName()},
                      {"identifier", microphone->GetIdentifier()},
                      {"deviceType", deviceType},
                      {"gain", settings->mGain},
                      {"outputVolume", settings->mOutputVolume},
                      {"balance", settings->mDirectMonitorVolume},
                      {"isLowCutOn", settings->mLowCut},
                      {"lowCutType", int32_t(settings->mXLRLowCutType)},
                      {"isPeakveilOn", settings->mPeakveil},
                      {"isGainLocked", settings->mGainLock},
                      {"isMicMuted", settings->mMute}};
        // The tables depend on the hardware: types 0 and 1 share theirs, 2 has its own pair, and 3
        // differs from the first two only in gain. For type -1 both lookup keys are missing.
        if (deviceType == 0 || deviceType == 1) {
            entry["gainLookup"] = LookupTable(gainSteps40);
            entry["outputVolumeLookup"] = LookupTable(outputVolumeSteps);
        } else if (deviceType == 2) {
            entry["gainLookup"] = LookupTable(gainSteps75);
            entry["outputVolumeLookup"] = LookupTable(outputVolumeStepsXLR);
        } else if (deviceType == 3) {
            entry["gainLookup"] = LookupTable(gainSteps30);
            entry["outputVolumeLookup"] = LookupTable(outputVolumeSteps);
        }
        Append(result, std::move(entry));
    }
    Answer(request, std::move(result));
}

void NVTSPadlumeCommunicationService::GetAllInputInfoBody(const RpcJsonRequest& request)
{
    // Stays null when no group exists, as in the microphone list above.
    Json result;
    const uint64_t count = mConfigurationManager ? mConfigurationManager->getInputCount() : 0;
    for (uint64_t index = 0; index < count; ++index) {
        const auto group = mConfigurationManager->getInputGroupAtIndex(size_t(index)).lock();
        if (!group)
            continue;  // a top-level position that is not a group
        Json object = Json::object();
        CopyInputGroupConfigToJson(group, object);
        Append(result, std::move(object));
    }
    Answer(request, std::move(result));
}

void NVTSPadlumeCommunicationService::GetAllOutputInfoBody(const RpcJsonRequest& request)
{
    // An object from the start, because the helper adds its two results by key.
    Json result = Json::object();
    CopySelectedOutputConfigToParams(result);
    Answer(request, std::move(result));
}

// Lists the devices that each mix could play on, together with the current choice. The parts for a
// mix without an output are missing, and if neither has one the answer is null.
void NVTSPadlumeCommunicationService::GetOutputsBody(const RpcJsonRequest& request)
{
    Json result;
    if (!mConfigurationManager) {
        Answer(request, nullptr);
        return;
    }
    // Fetched once and used for both mixes, so the two lists describe the same moment.
    const NVTSSystemOutputDeviceList visible = mConfigurationManager->GetUserVisibleOutputs(true);
    auto deviceObject = [](const NVTSSystemOutputDevice& device) {
        return Json{{"identifier", device.mIdentifier}, {"name", device.mName}};
    };

    if (const auto local = mConfigurationManager->GetOutputForMixerID(kMixIDMonitor)) {
        NVTSSystemOutputDeviceList candidates;
        for (const auto& device : visible) {
            // The program's own stream and microphone effect outputs are not offered for the
            // monitor mix. Null entries go here too, so the sorted list can be used unchecked.
            if (device && !device->GetIsStreamTessaroOutput() && !device->GetIsMicrophoneFXTessaroOutput())
                candidates.push_back(device);
        }
        for (const auto& device : SortLocalOutputCandidates(mFrontEnd.get(), candidates)) {
            // The entry marked as system default stands for a device that also has a plain entry,
            // so it is left out of the choices.
            if (!device->mIsSystemDefaultDevice)
                result["outputs"]["localMixer"].push_back(deviceObject(*device));
        }
        result["selectedOutput"]["localMixer"] = local->mIdentifier;
    }

    if (const auto stream = mConfigurationManager->GetOutputForMixerID(kMixIDStream)) {
        for (const auto& device : visible) {
            // The stream mix has other exclusions than the monitor mix: internal devices and
            // aggregates are dropped too, and the remaining ones keep their given order.
            if (!device || device->mItemType == NVTSEngineItemTypeInternalDevice ||
                device->GetIsMicrophoneFXTessaroOutput() || device->GetIsAggregateOutput())
                continue;
            // The default goes under a key of its own instead of into the list. Only this block
            // writes that key, so it is missing when the stream mix has no output.
            if (device->mIsSystemDefaultDevice)
                result["systemDefaultOutput"] = device->mIdentifier;
            else
                result["outputs"]["streamMixer"].push_back(deviceObject(*device));
        }
        // The chosen device is the secondary one, the field that SetSelectedOutput changes for
        // this mix. The output's own identifier would not show the selection.
        result["selectedOutput"]["streamMixer"] = stream->mSecondaryOutputID;
    }
    Answer(request, std::move(result));
}
