// Builds the control-surface profile of the current configuration for one Padlume layout and
// writes it as "Tessaro.padlumeProfile" in the temporary folder. So far the least form: the
// file names the layout; the profile's content comes with the control-surface profile work.
// Threads: GUI thread.
#pragma once

#include <memory>
#include <string>

class NVTSEngineConfigurationManager;

class NVTSPadlumeProfileBuilder {
public:
    explicit NVTSPadlumeProfileBuilder(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager);

    // Each returns the written file's path; empty when it could not be written.
    std::string CreatePLProfile();
    std::string CreatePLXLProfile();
    std::string CreatePLDialProfile();
    std::string CreatePLMiniProfile();

private:
    std::string WriteProfile(const std::string& layout);

    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
};
