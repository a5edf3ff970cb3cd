// The scan tests' fixture: plug-in folders of the test's own in a scratch folder, the scans of
// this process and the stored scan forgotten before and after, one bundle's limit 5 s.
#pragma once

#include "audio-toolbox/Simulation.h"
#include "core-audio/Simulation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class PlugInFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        AudioToolboxSimulation::forgetInstalledPlugInScans();
        AudioToolboxSimulation::setInstalledPlugInScanLimits(5, 60, 3);
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-scan-XXXXXX").string();
        folder = mkdtemp(pattern.data());
    }
    void TearDown() override {
        setenv("LV2_PATH", "", 1);
        setenv("VST3_PATH", "", 1);
        AudioToolboxSimulation::scanInstalledPlugInsInBackground(false);
        AudioToolboxSimulation::forgetInstalledPlugInScans();
        AudioToolboxSimulation::setInstalledPlugInScanLimits(30, 60, 3);
        std::filesystem::remove_all(folder);
        AudioToolboxSimulation::reset();
    }
    std::filesystem::path folder;
};
