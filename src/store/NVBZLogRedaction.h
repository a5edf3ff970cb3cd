// Log forms of URLs and queries in which secrets (codes, tokens, verifiers) read "***".
//
// Threads: any.
#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

namespace NVBZLogRedaction {

// True for the query keys whose values never reach a log.
bool isSecretKey(const QString& key);
// The query as UTF-8 with every secret value replaced by "***".
QByteArray redactQuery(const QString& query);
// The URL as UTF-8 without user information, every secret query value replaced by "***".
QByteArray redactUrl(const QUrl& url);

}  // namespace NVBZLogRedaction
