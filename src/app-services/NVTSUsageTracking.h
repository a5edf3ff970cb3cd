// The program's client-identifier ping: named "TSM", and every ping carries "machine", a short
// description of the user's setup (ApplicationSpecificData). Nothing is sent while the user
// has switched usage tracking off.
// Threads: GUI thread.
#pragma once

#include "qt-core/Components/NVQTClientIdentifier.h"

#include <memory>
#include <string>

class NVTSDeviceObserverUSB;
class NVTSEngineConfigurationManager;

class NVTSUsageTracking : public NVQTClientIdentifier {
public:
    // The store's facts the description reports. The default asks the store helper's user
    // whether somebody is signed in and reads the download facts from the preferences.
    class StoreFacts {
    public:
        virtual ~StoreFacts() = default;
        virtual bool IsSignedIn() const;
        virtual QString LatestDownload() const;  // Qt::TextDate
        virtual int DownloadCount() const;
        // Downloads the user declined to open, so nothing was installed.
        virtual int NotInstalledCount() const;
    };

    static NVTSUsageTracking* GetInstance();

    void SetConfigurationManager(std::shared_ptr<NVTSEngineConfigurationManager> manager);
    void SetDeviceObserverUSB(std::shared_ptr<NVTSDeviceObserverUSB> observer);
    void SetStoreFacts(std::shared_ptr<StoreFacts> facts);

    QString ClientName() const override;
    void AppendApplicationSpecificData(nlohmann::json& data) override;
    std::string GetMicrophoneFirmwareVersion() const;

    // The base's start, refused while the user has switched usage tracking off.
    void startTracking(int minimumIntervalSeconds, int firstDelaySeconds);
    bool IsTracking() const { return timer() != nullptr; }

    NVTSUsageTracking();

private:
    std::weak_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::weak_ptr<NVTSDeviceObserverUSB> mDeviceObserverUSB;
    std::shared_ptr<StoreFacts> mStoreFacts;
};
