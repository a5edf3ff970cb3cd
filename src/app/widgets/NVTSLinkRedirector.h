// Help and information links through the maker's link service:
// https://<link-service host>/l/<key>, with ?language=<interface language> when one is known.
// Threads: GUI thread.
#pragma once

#include <QString>

class NVTSLinkRedirector {
public:
    // Empty for an empty key.
    static QString URLStringForRedirectorLink(const QString& key);
    // Nothing for an empty key.
    static void OpenRedirectorLink(const QString& key);
    // The address for an explicit host and language (no query for an empty language).
    static QString URLStringForRedirectorLink(const QString& key, const QString& host, const QString& language);
};
