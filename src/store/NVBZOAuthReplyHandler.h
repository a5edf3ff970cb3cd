// One login waiting for the authorisation page's answer: the "state" the answer must echo,
// and an expiry (ten minutes unless set otherwise).
//
// Threads: the GUI thread.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>

class QTimer;

class NVBZOAuthReplyHandler : public QObject {
    Q_OBJECT

public:
    explicit NVBZOAuthReplyHandler(QObject* parent = nullptr);

    // Restarts the expiry with the duration; zero or less keeps the running one.
    void setTimeout(std::chrono::milliseconds timeout);

    QString expectedState;

signals:
    void verificationReceived(QMap<QString, QString> response);
    // true: the answer arrived; false: the login expired.
    void finished(bool answered);

private:
    void onExpired();

    QTimer* mExpiryTimer = nullptr;
};
