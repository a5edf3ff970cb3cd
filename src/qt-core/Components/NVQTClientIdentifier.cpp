/*
 * Posts a periodic JSON report and keeps its identifiers and last report time in the user's
 * settings, so the interval also holds across restarts. startTracking arms a single-shot timer;
 * its timeout runs pollServerIfNeeded, which posts when a report is due and none is pending, then
 * arms the timer again. The manager's finished signal clears mPendingReply, which lets a later
 * report go out.
 */
#include "qt-core/Components/NVQTClientIdentifier.h"

#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTLinkRedirector.h"
#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#include <nlohmann/json.hpp>

NPL_DBG_MODULE("NVQTClientIdentifier");

namespace {
QString key(const QString& name) { return "client_identifier_" + name; }

// True makes the first check immediate and lets a poll skip the interval test; without a
// preferences object it is false.
bool forced() {
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    return preferences && preferences->GetForceImmediateUsageTracking();
}
}  // namespace

NVQTClientIdentifier::NVQTClientIdentifier(QObject* parent)
    : QObject(parent), mSettings(QSettings::UserScope, "norvane", "Tessaro") {
    mNetworkManager = new QNetworkAccessManager(this);
    // The manager deletes replies itself after finished, so requestFinished has to drop the
    // pointer and nothing here deletes a reply.
    mNetworkManager->setAutoDeleteReplies(true);
    NVQTSafeConnect::SafeConnect(mNetworkManager, &QNetworkAccessManager::finished, this,
                                 &NVQTClientIdentifier::requestFinished);
}

NVQTClientIdentifier::~NVQTClientIdentifier() {
    // Disconnected first because the abort in stopTracking emits finished, which would otherwise
    // call back into an object being destroyed.
    mNetworkManager->disconnect(this);
    stopTracking();
}

QString NVQTClientIdentifier::TrackingUrlName() const {
    return "https://" + NVQTLinkRedirector::LinkServiceHost() + "/ci";
}

void NVQTClientIdentifier::AppendApplicationSpecificData(nlohmann::json& /*data*/) {}

void NVQTClientIdentifier::startTracking(int minimumIntervalSeconds, int firstDelaySeconds) {
    // While a timer exists a second call changes nothing; a new interval takes effect only after
    // stopTracking.
    if (mTimer) return;
    mMinimumInterval = minimumIntervalSeconds;
    mTimer = new QTimer(this);
    mTimer->setSingleShot(true);
    mTimer->start(forced() ? 0 : firstDelaySeconds * 1000);
    // Connecting after the start loses nothing: even a zero delay fires only from the event loop.
    NVQTSafeConnect::SafeConnect(mTimer, &QTimer::timeout, this, &NVQTClientIdentifier::pollServerIfNeeded);
}

void NVQTClientIdentifier::stopTracking() {
    if (mTimer) {
        mTimer->stop();
        delete mTimer;
        mTimer = nullptr;
    }
    if (mPendingReply) {
        // The member is cleared before abort() because abort() emits finished, and the handler
        // should then find no pending reply.
        QNetworkReply* reply = mPendingReply;
        mPendingReply = nullptr;
        reply->abort();
    }
}

QString NVQTClientIdentifier::clientID() { return identifierCoefficient(ClientName(), false); }

// Returns the stored value, or creates and stores one on first use so that later calls give the
// same answer.
QString NVQTClientIdentifier::identifierCoefficient(const QString& name, bool system) {
    QString value = clientIdentifierCoefficient(name);
    // A value stored with braces is rewritten once without them: "{1A2B}" becomes "1A2B". The
    // report adds its own braces, so a leftover pair would be doubled.
    if (value.contains('{') || value.contains('}')) {
        value.remove('{').remove('}');
        setClientIdentifierCoefficient(name, value);
        return value;
    }
    if (!value.isEmpty()) return value;
    const QUuid uuid = system ? QUuid() : QUuid::createUuid();
    value = uuid.toString(QUuid::WithoutBraces).toUpper();
    setClientIdentifierCoefficient(name, value);
    return value;
}

QString NVQTClientIdentifier::clientIdentifierCoefficient(const QString& name) const {
    return mSettings.value(key(name)).toString();
}

void NVQTClientIdentifier::setClientIdentifierCoefficient(const QString& name, const QString& value) {
    mSettings.setValue(key(name), value);
}

QDateTime NVQTClientIdentifier::clientIdentifierTimestamp(const QString& name) {
    const QVariant value = mSettings.value(key(name) + "_timestamp");
    // Relies on the interval set by startTracking: with 86400 an unknown name answers one day ago
    // and is due at once. Before startTracking the interval is 0 and the answer is the current
    // time.
    if (!value.isValid()) return QDateTime::currentDateTime().addSecs(-mMinimumInterval);
    return value.toDateTime();
}

void NVQTClientIdentifier::setClientIdentifierTimestamp(const QString& name, const QDateTime& timestamp) {
    mSettings.setValue(key(name) + "_timestamp", timestamp);
}

void NVQTClientIdentifier::requestFinished(QNetworkReply* reply) {
    // Compared by pointer so that the end of an earlier reply cannot clear a newer one.
    if (reply == mPendingReply) mPendingReply = nullptr;
}

void NVQTClientIdentifier::pollServerIfNeeded() {
    if (!mPendingReply) {
        // The stored time is read before the clock: with none stored yet it answers a full interval
        // before its own reading, and secsTo drops the part of a second, so a "now" read even a
        // millisecond before that would fall a second short and the first report would wait.
        const QDateTime last = clientIdentifierTimestamp(ClientName());
        const QDateTime now = QDateTime::currentDateTime();
        // With an interval of 86400, a report 86399 seconds old is not yet due and waits for the
        // next hourly check.
        const bool due = forced() || last.secsTo(now) >= mMinimumInterval;
        if (due) {
            // Stored before the request is sent, so a report that fails or times out still uses up
            // its interval and is not repeated at the next check.
            setClientIdentifierTimestamp(ClientName(), now);
            nlohmann::json data = nlohmann::json::object();
            data["client"] = ClientName().toStdString();
            data["os_version"] = (QSysInfo::prettyProductName() + " (" +
                                  QString::fromStdString(NVQTApplicationInformation::GetOperatingSystemVersionString()) +
                                  ")")
                                     .toStdString();
            data["client_version"] = NVQTApplicationInformation::GetApplicationVersionString(true);
            const QLocale locale;
            data["country"] = QLocale::territoryToString(locale.territory()).toStdString();
            // The list is in order of preference; its first entry is sent with a hyphen, "de_DE"
            // as "de-DE". An empty list falls back to the language's name.
            const QStringList languages = locale.uiLanguages();
            data["language"] = (languages.isEmpty() ? QLocale::languageToString(locale.language())
                                                    : QString(languages.first()).replace('_', '-'))
                                   .toStdString();
            data["cpuarchitecture"] = QSysInfo::currentCpuArchitecture().toStdString();
            data["client_coefficient"] = ("{" + identifierCoefficient(ClientName(), false) + "}").toStdString();
            data["system_coefficient"] = ("{" + identifierCoefficient("system_coefficient", true) + "}").toStdString();
            // Called after the common fields are filled and before the dump, so an override can
            // add to them or replace them.
            AppendApplicationSpecificData(data);

            QNetworkRequest request{QUrl(TrackingUrlName())};
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            request.setTransferTimeout(kTransferTimeoutMs);
            mPendingReply = mNetworkManager->post(request, QByteArray::fromStdString(data.dump()));
        }
    }
    // The timer is single-shot, so each poll arms it again whether or not it sent anything; 3600
    // seconds become 3600000 ms.
    if (mTimer) mTimer->start(mCheckInterval * 1000);
}
