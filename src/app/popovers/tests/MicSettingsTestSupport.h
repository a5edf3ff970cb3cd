// Fixture of the microphone settings tests: the offscreen application with the style engine and
// a preferences store, simulated microphones of ours plugged with their audio devices, the real
// configuration manager (over the journal engine) with the real USB settings writer (each call
// journalled first) and the features over the real settings reader, whose polling runs on a
// driven clock when a test starts it.
#pragma once

#include "app/controller/NVTSPreferences.h"
#include "app/tests/ViewsTestSupport.h"
#include "config-manager/tests/MicrophoneSettingsTestDoubles.h"
#include "config-manager/tests/SimulatedMicrophoneTest.h"
#include "devices/NVTSMicrophoneFeatures.h"
#include "devices/NVTSNorvaneMicHardwareSettingsObserver.h"
#include "devices/NVTSUSBMicrophone.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "devices/NVTSUSBSettingsWriter.h"
#include "devices/tests/DrivenPollingClock.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"

#include <QAbstractSlider>
#include <QSettings>

#include <mutex>

namespace MicSettingsTest {

using MicrophoneSettingsTest::JournalingWriter;
using MicrophoneSettingsTest::SettingsForwarder;

// Moves a slider as a drag does: pressed, moved, released.
inline void Slide(QAbstractSlider* slider, int value)
{
    slider->setSliderDown(true);
    slider->setSliderPosition(value);
    slider->setSliderDown(false);
}

class Fixture : public SimulatedMicrophoneTest {
protected:
    void SetUp() override
    {
        ViewsTest::start();
        resetSimulations();
        AppKitSimulation::setMainBundle("/opt/Tessaro.app");
        startManager();
        writer = std::make_shared<JournalingWriter>(usbObserver, journal);
        reader = std::make_shared<NVTSUSBSettingsReader>([this](uint32_t us) { clock.sleep(us); });
        reader->SetUSBDeviceObserver(usbObserver);
        manager->mMicrophoneFeatures = std::make_shared<NVTSMicrophoneFeatures>(reader);
        QSettings(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro").remove("microphoneSectionSettings");
        NVTSPreferences::GetInstance()->SetBool("runningTessaroLight", false);
    }
    void TearDown() override
    {
        clock.release();
        if (reader)
            reader->StopPolling();
        manager->mMicrophoneFeatures.reset();
        reader.reset();
        NVTSPreferences::GetInstance()->SetBool("runningTessaroLight", false);
        SimulatedMicrophoneTest::TearDown();
    }
    // Plugs the microphone (product id, firmware) and configures a channel for it whose member
    // holds a settings record; returns the member input.
    std::shared_ptr<NVTSInputConfiguration> Channel(uint16_t productID, uint16_t firmware,
                                                    const std::string& serial = "SERIAL0000001")
    {
        microphones.push_back(IOKitSimulation::plugMicrophoneWithAudioDevice(
            productID, serial, 0x14100000 + uint32_t(microphones.size()) * 0x10000, firmware));
        settle();
        const std::string groupID = "Tessaro Mic In " + std::to_string(configuration->getInputCount() + 1);
        // Named as the system names the audio device, as a channel added for it is.
        return AddChannel(groupID, microphones.back().uid, std::make_shared<NVTSMicrophoneSettings>(),
                          IOKitSimulation::SimulatedMicrophone::registryName(productID))
            ->GetInputs()
            .front();
    }
    void Activate()
    {
        AddOutput(*configuration, "BuiltInSpeakers", kLocal);
        manager->SetActiveConfiguration(configuration);
        manager->SetUSBSettingsWriter(writer);
        reader->SetConnectedNorvaneDevicesIDs(manager->GetActiveNorvaneMicrophoneIdentifiers());
        journal.clear();
    }
    static bool Stored(const PluggedMicrophone& m)
    {
        const auto s = WriteSelectors(m);
        return std::find(s.begin(), s.end(), uint16_t(2)) != s.end();
    }

    std::shared_ptr<JournalingWriter> writer;
    DrivenPollingClock clock;
    std::shared_ptr<NVTSUSBSettingsReader> reader;
    std::shared_ptr<SettingsForwarder> forwarder = std::make_shared<SettingsForwarder>();
};

}  // namespace MicSettingsTest
