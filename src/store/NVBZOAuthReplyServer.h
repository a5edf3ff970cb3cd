// Matches authorisation answers to the logins waiting for them: one reply handler per
// waiting OAuth client, found by the "state" it expects.
//
// Threads: the GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <unordered_map>

class O2;
class NVBZOAuthReplyHandler;

class NVBZOAuthReplyServer : public QObject {
    Q_OBJECT

public:
    explicit NVBZOAuthReplyServer(QObject* parent = nullptr);

    // A new handler for the client, replacing (deleting at once, silently) an earlier one.
    // The handler removes itself, later, once it has finished.
    NVBZOAuthReplyHandler* subscribe(O2* authenticator);
    // Both drop the client's handler (deleted later, silently).
    void unsubscribe(O2* authenticator);
    void removeHandler(O2* authenticator);
    // The handler expecting exactly this state, or null.
    NVBZOAuthReplyHandler* findReplyHandler(const QString& state) const;

protected:
    std::unordered_map<O2*, NVBZOAuthReplyHandler*> handlers;
};
