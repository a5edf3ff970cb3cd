// Log forms of queries in which secrets (codes, tokens, verifiers) read "***".
//
// Threads: any.
#pragma once

#include <QByteArray>
#include <QString>

namespace NVBZLogRedaction {

// True for the query keys whose values never reach a log.
bool isSecretKey(const QString& key);
// The query as UTF-8 with every secret value replaced by "***".
QByteArray redactQuery(const QString& query);
// A link or launch argument as UTF-8, its query (after the first "?") redacted as above; the
// program's sign-in answer "tessaro://bazaar/auth?code=..." among them.
QByteArray redactLink(const QString& link);

}  // namespace NVBZLogRedaction
