// The state every OAuth client shares: the client's identity, the local redirect settings and
// the login's tokens. The tokens live in an O0AbstractStore under the entry's name, a "." and
// the client id ("token.<client id>", "refreshtoken.<client id>", ...), so a store the caller
// owns always holds the client's current login.
//
// Threads: every member is called on the thread that owns the object (the GUI thread).
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class O0AbstractStore;

class O0BaseAuth : public QObject {
    Q_OBJECT

public:
    // Without a store the client keeps its entries in a private in-memory store.
    explicit O0BaseAuth(QObject* parent = nullptr, O0AbstractStore* store = nullptr);
    ~O0BaseAuth() override;

    // The linked flag, stored as "1" or an empty text; linkedChanged follows a change.
    bool linked();
    virtual void setLinked(bool value);

    QString token();
    void setToken(const QString& value);
    QString tokenSecret();
    void setTokenSecret(const QString& value);
    QVariantMap extraTokens();
    void setExtraTokens(const QVariantMap& value);

    QString clientId() const { return mClientId; }
    void setClientId(const QString& value) { mClientId = value; }
    QString clientSecret() const { return mClientSecret; }
    void setClientSecret(const QString& value) { mClientSecret = value; }
    // The redirect address; "%1" in it stands for localPort().
    QString localhostPolicy() const { return mLocalhostPolicy; }
    void setLocalhostPolicy(const QString& value) { mLocalhostPolicy = value; }
    int localPort() const { return mLocalPort; }
    void setLocalPort(int value) { mLocalPort = value; }
    // On: the answer reaches the client from outside (no local listener is opened).
    bool useExternalWebInterceptor() const { return mUseExternalWebInterceptor; }
    void setUseExternalWebInterceptor(bool value) { mUseExternalWebInterceptor = value; }

    // The store is not owned; a null store selects the private in-memory one.
    void setStore(O0AbstractStore* store);

public slots:
    virtual void link() = 0;
    virtual void unlink() = 0;

signals:
    void linkedChanged();
    void linkingFailed();
    void linkingSucceeded();
    void openBrowser(const QUrl& url);
    void closeBrowser();

protected:
    // The store key of an entry: "<name>.<client id>".
    QString storeKey(const char* name) const;
    QString readValue(const char* name);
    void writeValue(const char* name, const QString& value);

private:
    O0AbstractStore* mStore = nullptr;
    O0AbstractStore* mOwnStore = nullptr;
    QString mClientId;
    QString mClientSecret;
    QString mLocalhostPolicy;
    int mLocalPort = 0;
    bool mUseExternalWebInterceptor = false;
};
