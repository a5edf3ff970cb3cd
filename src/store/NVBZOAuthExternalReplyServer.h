// The reply server whose answers arrive as application-URL messages: the URL handler passes
// the message's query here.
//
// Threads: the GUI thread.
#pragma once

#include "store/NVBZOAuthReplyServer.h"

class NVBZOAuthExternalReplyServer : public NVBZOAuthReplyServer {
    Q_OBJECT

public:
    explicit NVBZOAuthExternalReplyServer(QObject* parent = nullptr);

    // Delivers the answer to the login whose "state" it carries; true when one was waiting.
    bool handleMessage(const QString& query);
};
