// One installed effect plug-in as the plug-in manager lists it.
// Threads: immutable once listed; read on the GUI thread.
#pragma once

#include <string>

class NVTSAudioPlugin {
public:
    // For an Audio Unit: the identifier "/audiounit/<type>/<subtype>/<manufacturer>/<registry name>",
    // the plug-in name and the manufacturer (as category) from the registry name, and empty
    // vendor, format name and file path.
    NVTSAudioPlugin(const std::string& identifier, const std::string& name, const std::string& category,
                    const std::string& vendor, const std::string& formatName, const std::string& filePath)
        : mIdentifier(identifier), mName(name), mCategory(category), mVendor(vendor), mFormatName(formatName),
          mFilePath(filePath) {}
    virtual ~NVTSAudioPlugin() = default;

    const std::string& GetIdentifier() const { return mIdentifier; }
    const std::string& GetName() const { return mName; }
    const std::string& GetCategory() const { return mCategory; }
    const std::string& GetVendor() const { return mVendor; }
    // Kept for plug-ins found in a folder; not read in this program.
    const std::string& GetFormatName() const { return mFormatName; }
    const std::string& GetFilePath() const { return mFilePath; }

private:
    std::string mIdentifier;
    std::string mName;
    std::string mCategory;
    std::string mVendor;
    std::string mFormatName;
    std::string mFilePath;
};
