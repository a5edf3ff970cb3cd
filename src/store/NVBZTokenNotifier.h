#pragma once
// Where application URLs go first: the store's OAuth answer ("<scheme>://bazaar/auth?...") is
// recognised here and handed to the reply server that waits for it.
//
// Threads: the GUI thread.

#include <QUrl>

class NVBZTokenNotifier {
public:
    virtual ~NVBZTokenNotifier() = default;
    // True for a valid URL equal to "app://bazaar/auth" when scheme and query are left out.
    virtual bool isAuthMessage(const QUrl& url) const = 0;
    // Passes the query of an OAuth answer on; false for any other URL or an answer nobody waits for.
    virtual bool handleAuthMessage(const QUrl& url) = 0;
};
