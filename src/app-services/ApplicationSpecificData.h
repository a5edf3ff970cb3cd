// The numbers of one client-identifier ping and the short "machine" description composed from
// them: our microphones present, channels by kind, the monitor output's kind, the microphone
// firmware, effect counts and the use of the store.
// Threads: GUI thread (a plain value made for one ping).
#pragma once

#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <string>

class NVTSAudioPluginManager;
class NVTSEngineConfigurationManager;
class NVTSFilterConfiguration;
class NVTSInputConfiguration;

class ApplicationSpecificData {
public:
    int outputKind = 0;  // item type of the monitor mix's output; 0 without one
    std::string firmware;
    int cirroSoloCount = 0, cirroStudioCount = 0, cirroInterfaceCount = 0;
    int norvaneMicChannels = 0;
    int unknownChannels = 0, virtualChannels = 0, hardwareChannels = 0, applicationChannels = 0;
    int availablePlugins = 0;
    std::map<std::string, std::string> entries;
    std::map<std::string, std::string> effectCountsByKind;
    // The store's facts and the time they are judged at.
    bool storeSignedIn = false;
    QString latestStoreDownload;  // Qt::TextDate, empty without a download
    int storeDownloadCount = 0;
    int storeNotInstalledCount = 0;  // downloads the user declined to open
    QDateTime now;

    // Counts one channel: a group by the kind of its member inputs; its counting effects are
    // added to the total of its kind.
    void incrementCountsForConfiguredInput(const std::shared_ptr<NVTSInputConfiguration>& channel,
                                           const std::shared_ptr<const NVTSAudioPluginManager>& pluginManager);
    // Our microphones among the system's audio inputs, by model.
    void setNorvaneMicCounts(const std::weak_ptr<NVTSEngineConfigurationManager>& manager);
    std::string machineString();

    void append(const std::string& key, const std::string& value);
    void append(const std::string& key, int value);
    bool canAppend(const std::string& key) const;
    void appendDevices();
    void appendOutput();
    void appendInput();
    void appendFirmware();
    void appendPluginsCount();
    void appendBazaarData();

    static std::string cleanString(const std::string& text);  // "@", "=" and "," become "_"
    static std::string filterString(const std::shared_ptr<const NVTSFilterConfiguration>& filter);
};
