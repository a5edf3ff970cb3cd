// Whether the program may use the microphone or the camera, and asking the user for it; the
// answer arrives as a signal on the singleton's thread (which must run an event loop).
// Threads: the singleton's thread (the first caller of instance()).
#pragma once

#include <QObject>

class NVQTAuthorizationHelperImp;

class NVQTAuthorizationHelper : public QObject {
    Q_OBJECT
public:
    enum Mode : int { Microphone = 0, Camera = 1 };  // any other value asks for video, as Camera
    enum Status { Authorized = 0, NotDetermined = 1, Denied = 2, Restricted = 3 };

    static NVQTAuthorizationHelper* instance();
    ~NVQTAuthorizationHelper() override;

    Status authorizationStatus(Mode mode);
    void requestAuthorization(Mode mode);

signals:
    void authorizationGranted(NVQTAuthorizationHelper::Mode mode, bool granted);

private:
    NVQTAuthorizationHelper();
    NVQTAuthorizationHelperImp* mImp = nullptr;
};

Q_DECLARE_METATYPE(NVQTAuthorizationHelper::Mode)
Q_DECLARE_METATYPE(NVQTAuthorizationHelper::Status)

// The platform half. Threads: its signal may be emitted on any thread.
class NVQTAuthorizationHelperImp : public QObject {
    Q_OBJECT
public:
    virtual NVQTAuthorizationHelper::Status authorizationStatus(NVQTAuthorizationHelper::Mode mode) = 0;
    virtual void requestAuthorization(NVQTAuthorizationHelper::Mode mode) = 0;

signals:
    void authorizationGranted(NVQTAuthorizationHelper::Mode mode, bool granted);
};
