/*
 * Gives each test its own state folder and a driver host that has been loaded and started. SetUp
 * empties the folder before loading; restartHost swaps the host but keeps the folder, so a test
 * can see what carries over. The helpers go through the current host and need it to be non-null.
 */
#pragma once
// A fresh audio-server host with the built driver module loaded and started.

#include "core-audio/PlugInHost.h"
#include "dispatch/Simulation.h"
#include "portable-core/tests/SourceTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace tvatest {

// Tests reach a device's parts by offset: for 266, 267 is its stream, 268 its volume and 269 its
// mute.
constexpr AudioObjectID kStreamOut = 266, kStreamIn = 276, kMicFXOut = 286, kMicFXIn = 296;
// startHost gives the first four a bundle ID; kUnknownPid gets none.
constexpr pid_t kGuiPid = 4101, kRecorderPid = 4102, kDaemonPid = 4103, kOtherCasePid = 4104, kUnknownPid = 4199;

// The process ID keeps test programs running at the same time out of each other's folders.
inline std::string stateFolder(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("tva-" + std::to_string(getpid()) + "-" + name))
        .string();
}

inline AudioObjectPropertyAddress address(AudioObjectPropertySelector selector,
                                          AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) {
    return {selector, scope, kAudioObjectPropertyElementMain};
}

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = stateFolder(std::string(info->test_suite_name()) + "-" + info->name());
        std::filesystem::remove_all(folder);
        startHost();
    }
    void TearDown() override {
        // The host goes first, while its clock and folder are still in place; a test may already
        // have reset it.
        host.reset();
        DispatchSimulation::useRealClock();
        std::filesystem::remove_all(folder);
    }
    void startHost() {
        std::string error;
        host = PlugInHost::load(PathFromProgram(TESSARO_VIRTUAL_AUDIO_MODULE), folder, &error);
        ASSERT_TRUE(host) << error;
        host->setProcessBundleID(kGuiPid, "com.norvane.Tessaro");
        host->setProcessBundleID(kRecorderPid, "com.example.Recorder");
        host->setProcessBundleID(kDaemonPid, "com.apple.audio.coreaudiod");
        host->setProcessBundleID(kOtherCasePid, "com.norvane.tessaro");
        ASSERT_EQ(host->start(), kAudioHardwareNoError);
    }
    void restartHost() {
        // Without this, the old host would live on until the new one had loaded.
        host.reset();
        startHost();
    }
    const AudioServerPlugInDriverInterface& d() const { return host->driverInterface(); }
    AudioServerPlugInDriverRef ref() const { return host->driver(); }

    std::vector<AudioObjectID> idList(AudioObjectID object, AudioObjectPropertySelector selector, UInt32 room,
                                      AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal,
                                      UInt32* outSize = nullptr) {
        // The spare element covers a room that is no multiple of 4: 10 bytes get 3 elements, 12
        // bytes.
        std::vector<AudioObjectID> ids(room / 4 + 1, 0xFFFFFFFF);
        UInt32 size = 0xFFFF;
        EXPECT_EQ(host->getProperty(object, getpid(), address(selector, scope), room, ids.data(), &size),
                  kAudioHardwareNoError);
        if (outSize) *outSize = size;
        ids.resize(size / 4);
        return ids;
    }

    std::string folder;
    std::unique_ptr<PlugInHost> host;
};

}  // namespace tvatest
