#pragma once
// The store user as the rest of the program sees it: whether somebody is signed in, who it is,
// the round picture, and the sign-in, account-creation and sign-out flows. The login context is
// the caller's own text, handed back in the signal that ends the flow it started.
//
// Threads: the GUI thread, for every member and signal.

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <string>

class NVBZUser : public QObject {
    Q_OBJECT

public:
    ~NVBZUser() override = default;

    virtual bool isLoggedIn() const = 0;
    // Starts the browser sign-in unless somebody is signed in.
    virtual void login(const std::string& loginContext) = 0;
    // Signs out when signed in; loggedOut follows from the event loop.
    virtual void logout() = 0;
    // Starts the browser's account creation unless somebody is signed in.
    virtual void createAccount() = 0;
    // "<first name> <last name>" of the cached profile (" " when there is none).
    virtual QString displayName() const = 0;
    // The round picture at the size in device pixels; null when nobody is signed in.
    virtual QPixmap avatar(const QSize& size) const = 0;

signals:
    void loginSucceeded(const std::string& loginContext);
    void loginFailed(const std::string& loginContext);
    void loggedOut();
    void userDataChanged();
};
