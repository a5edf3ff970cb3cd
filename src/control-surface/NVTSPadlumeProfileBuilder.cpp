#include "control-surface/NVTSPadlumeProfileBuilder.h"

#include "portable-core/log/DebugPrint.h"

#include <filesystem>
#include <fstream>

NPL_DBG_MODULE("NVTSPadlumeProfileBuilder");

NVTSPadlumeProfileBuilder::NVTSPadlumeProfileBuilder(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager)
    : mConfigurationManager(std::move(configurationManager))
{
}

std::string NVTSPadlumeProfileBuilder::CreatePLProfile() { return WriteProfile("Padlume"); }
std::string NVTSPadlumeProfileBuilder::CreatePLXLProfile() { return WriteProfile("Padlume XL"); }
std::string NVTSPadlumeProfileBuilder::CreatePLDialProfile() { return WriteProfile("Padlume Dial"); }
std::string NVTSPadlumeProfileBuilder::CreatePLMiniProfile() { return WriteProfile("Padlume Mini"); }

std::string NVTSPadlumeProfileBuilder::WriteProfile(const std::string& layout)
{
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    const std::string path = (folder / "Tessaro.padlumeProfile").string();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "{\"layout\":\"" << layout << "\"}\n";
    if (!file) {
        NPL_WRN("Could not write the control-surface profile to %s", path.c_str());
        return {};
    }
    return path;
}
