// At most one small anonymous report per interval to the link service: client, version,
// system, country, language, architecture, under identifiers kept for the installation.
// Abstract: the program names itself through ClientName. Threads: GUI thread only.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>

#include <nlohmann/json_fwd.hpp>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class NVQTClientIdentifier : public QObject {
    Q_OBJECT
public:
    // A report that gets no answer within this time is abandoned.
    static constexpr int kTransferTimeoutMs = 60000;

    explicit NVQTClientIdentifier(QObject* parent);
    ~NVQTClientIdentifier() override;

    virtual QString ClientName() const = 0;
    virtual QString TrackingUrlName() const;
    virtual void AppendApplicationSpecificData(nlohmann::json& data);

    void startTracking(int minimumIntervalSeconds, int firstDelaySeconds);
    void stopTracking();
    QString clientID();
    QString identifierCoefficient(const QString& name, bool system);
    QString clientIdentifierCoefficient(const QString& name) const;
    void setClientIdentifierCoefficient(const QString& name, const QString& value);
    QDateTime clientIdentifierTimestamp(const QString& name);
    void setClientIdentifierTimestamp(const QString& name, const QDateTime& timestamp);

    QTimer* timer() const { return mTimer; }
    bool reportPending() const { return mPendingReply != nullptr; }

private slots:
    void requestFinished(QNetworkReply* reply);
    void pollServerIfNeeded();

private:
    int mCheckInterval = 3600;
    int mMinimumInterval = 0;
    QTimer* mTimer = nullptr;
    QNetworkAccessManager* mNetworkManager = nullptr;
    QNetworkReply* mPendingReply = nullptr;
    QSettings mSettings;
};
