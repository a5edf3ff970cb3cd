#pragma once
// The store client as the application reaches it: the user, the token notifier for the OAuth
// answers that arrive as application URLs, the REST API and the website links. Each accessor
// gives the same object every time.
//
// Threads: the GUI thread.

#include <memory>

class NVBZTokenNotifier;
class NVBZUser;
class NVBZWebApi;
class NVBZWebsiteLinks;

class NVBZBazaar {
public:
    virtual ~NVBZBazaar() = default;
    virtual std::shared_ptr<NVBZUser> user() const = 0;
    virtual std::shared_ptr<NVBZTokenNotifier> tokens() const = 0;
    virtual std::shared_ptr<NVBZWebApi> api() const = 0;
    virtual std::shared_ptr<NVBZWebsiteLinks> website() const = 0;
};
