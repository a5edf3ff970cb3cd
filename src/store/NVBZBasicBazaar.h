#pragma once
// The one store client of the program: builds every store service for an environment, restores
// the signed-in account from the keychain and deletes the accounts of earlier client ids.
//
// Threads: the GUI thread.

#include "store/NVBZAppInfo.h"
#include "store/NVBZBazaar.h"
#include "store/NVBZEnvironment.h"

#include <memory>

class NVBZBasicBazaar : public NVBZBazaar {
public:
    NVBZBasicBazaar(const NVBZ::AppInfo& appInfo, const NVBZ::ClientInfo& clientInfo,
                    NVBZ::Environment environment);
    ~NVBZBasicBazaar() override;

    std::shared_ptr<NVBZUser> user() const override;
    std::shared_ptr<NVBZTokenNotifier> tokens() const override;
    std::shared_ptr<NVBZWebApi> api() const override;
    std::shared_ptr<NVBZWebsiteLinks> website() const override;

    struct BazaarImpl;

private:
    std::unique_ptr<BazaarImpl> impl;
};
