// Builds a ready-made control-surface profile of the current mixer configuration for one of
// four Padlume models and writes it as the zip bundle "Tessaro.padlumeProfile".
//
// Each export works in a private folder made for it (mode 0700) under the temporary folder:
// the profile folder is written there and zipped beside it. The previous export's folder is
// removed by the next export and at the end of the program; nothing else is removed, and no
// fixed shared path is used. A failed folder, manifest, icon or zip step fails the export:
// the layout functions then return an empty path and GetLastError() tells why.
//
// Threads: GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NVTSEngineConfigurationManager;
class NVTSPadlumePage;

class NVTSPadlumeProfileBuilder {
public:
    explicit NVTSPadlumeProfileBuilder(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager);

    // Each lays out its model's pages and returns the zip's full path; empty on failure.
    std::string CreatePLProfile();      // 15 keys
    std::string CreatePLXLProfile();    // 32 keys
    std::string CreatePLDialProfile();  // 4 dials
    std::string CreatePLMiniProfile();  // 8 keys

    // Writes and zips the bundle for the pages in list order; the zip's path, empty on failure.
    std::string BuildProfile(const std::vector<NVTSPadlumePage>& pages);
    const std::string& GetLastError() const { return mLastError; }

    // The pages a layout hands to BuildProfile (tests read them).
    std::vector<NVTSPadlumePage> LayoutPLProfile() const;
    std::vector<NVTSPadlumePage> LayoutPLXLProfile() const;
    std::vector<NVTSPadlumePage> LayoutPLDialProfile() const;
    std::vector<NVTSPadlumePage> LayoutPLMiniProfile() const;

    // The file names of the three key icons, and their SVG text ("" for another name).
    static const std::vector<std::string>& IconFileNames();
    static std::string IconSVG(const std::string& fileName);

private:
    std::shared_ptr<NVTSEngineConfigurationManager> configurationManager;
    std::string mLastError;
};

// Parses canonical UUID text (either case) into 16 bytes; 0 when it is exactly that form, else -1.
int NVTSUUIDParse(const std::string& text, uint8_t bytes[16]);
// The page-folder name of a page UUID before upper-casing: 26 characters of base32 with the
// digits and a-t, v, w, then 'z'. Text that is not a canonical UUID gives "".
std::string base32UUIDStringFromUUIDString(const std::string& uuid);
std::string str_toupper(std::string text);
