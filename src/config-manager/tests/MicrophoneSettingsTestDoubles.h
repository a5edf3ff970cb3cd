// Test doubles of the microphone settings flow over the real USB pieces: the real writer with each
// call journalled first ("write <id>" live, "store <id>" stored), and a forwarder standing in for
// the application's settings delegate.
#pragma once

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/tests/FakeAudioEngine.h"
#include "devices/NVTSNorvaneMicHardwareSettings.h"
#include "devices/NVTSNorvaneMicHardwareSettingsObserver.h"
#include "devices/NVTSUSBMicrophone.h"
#include "devices/NVTSUSBSettingsWriter.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace MicrophoneSettingsTest {

// The real writer, each call journalled first ("write <id>" live, "store <id>" stored).
class JournalingWriter : public NVTSMicrophoneSettingsWriter {
public:
    JournalingWriter(std::shared_ptr<NVTSDeviceObserverUSB> observer, Journal& journal)
        : mWriter(std::move(observer)), mJournal(journal)
    {
    }
    bool WriteMicrophoneSettingsToUSBDevice(const std::string& id, std::shared_ptr<NVTSMicrophoneSettings> settings,
                                            bool stored) override
    {
        mJournal.push_back(std::string(stored ? "store " : "write ") + id);
        return mWriter.WriteMicrophoneSettingsToUSBDevice(id, std::move(settings), stored);
    }
    void SetSampleRate(const std::string& id, unsigned int rate) override { mWriter.SetSampleRate(id, rate); }
    bool HaveInitialSettingsBeenWritten(const std::string& id) override
    {
        return mWriter.HaveInitialSettingsBeenWritten(id);
    }

private:
    NVTSUSBSettingsWriter mWriter;
    Journal& mJournal;
};

// What the application's settings delegate does: keeps each report of the polling thread and
// hands it to the manager on the GUI thread.
class SettingsForwarder : public NVTSNorvaneMicHardwareSettingsObserver {
public:
    void norvaneMicrophoneHardwareSettingDidChange(const std::string& serial,
                                                   const NVTSNorvaneMicHardwareSettings& settings,
                                                   const std::vector<std::string>& keys) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending.push_back({serial, settings, keys});
    }
    void deliver(NVTSEngineConfigurationManager& manager)
    {
        std::vector<Pending> reports;
        {
            std::lock_guard<std::mutex> lock(mutex);
            reports.swap(pending);
        }
        for (const auto& report : reports)
            for (const auto& id : manager.GetActiveNorvaneMicrophoneIdentifiers())
                if (NVTSUSBMicrophone::GetSerialNumberFromHardwareID(id) == report.serial)
                    manager.UpdateMicrophoneSettingsAfterUSBChange(id, report.settings.GetMicrophoneSettings(),
                                                                   report.keys);
    }

private:
    struct Pending {
        std::string serial;
        NVTSNorvaneMicHardwareSettings settings;
        std::vector<std::string> keys;
    };
    std::mutex mutex;
    std::vector<Pending> pending;
};

}  // namespace MicrophoneSettingsTest
