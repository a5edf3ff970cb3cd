// Help links through the maker's link service, so that their targets can change without a new
// program: https://<link-service host>/l/<key>?language=<interface language>, with the key and
// the language percent-encoded. The host is the preference "link_service_host" when the
// preferences exist and hold one, else the built-in host.
//
// Threads: GUI thread.
#pragma once

#include <QString>

class NVQTLinkRedirector {
public:
    // Empty for an empty key.
    static QString URLStringForRedirectorLink(const QString& key);
    // Opens the address in the default browser; nothing for an empty key.
    static void OpenRedirectorLink(const QString& key);
    // The link service's host name (the client-identifier ping uses it too).
    static QString LinkServiceHost();
};
