// The replies an OAuth client is waiting for; a reply leaves the list when its answer has
// been handled, or when the client gives up on it.
//
// Threads: the OAuth client's thread.
#pragma once

#include <QList>
#include <QNetworkReply>
#include <QPointer>

class O2ReplyList {
public:
    void add(QNetworkReply* reply)
    {
        if (reply != nullptr && !contains(reply))
            mReplies.append(reply);
    }
    void remove(QNetworkReply* reply)
    {
        mReplies.removeIf([reply](const QPointer<QNetworkReply>& entry) {
            return entry.isNull() || entry.data() == reply;
        });
    }
    bool contains(QNetworkReply* reply) const
    {
        for (const auto& entry : mReplies)
            if (entry.data() == reply)
                return true;
        return false;
    }
    qsizetype count() const { return mReplies.size(); }

private:
    QList<QPointer<QNetworkReply>> mReplies;
};
