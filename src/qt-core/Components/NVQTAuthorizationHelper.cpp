/*
 * Forwards microphone and camera authorization calls to a platform object the singleton owns, and
 * relays its answers through a queued connection.
 */
#include "qt-core/Components/NVQTAuthorizationHelper.h"

#include "qt-core/Components/NVQTAuthorizationHelperMac.h"

NVQTAuthorizationHelper* NVQTAuthorizationHelper::instance() {
    static NVQTAuthorizationHelper helper;
    return &helper;
}

NVQTAuthorizationHelper::NVQTAuthorizationHelper() : QObject(nullptr) {
    // A queued signal stores its arguments in an event, so Mode must be known to the meta-type
    // system before the first answer arrives.
    qRegisterMetaType<Mode>();
    qRegisterMetaType<Mode>("Mode");
    qRegisterMetaType<Status>();
    mImp = new NVQTAuthorizationHelperMac;
    connect(mImp, &NVQTAuthorizationHelperImp::authorizationGranted, this,
            &NVQTAuthorizationHelper::authorizationGranted, Qt::QueuedConnection);
}

NVQTAuthorizationHelper::~NVQTAuthorizationHelper() { delete mImp; }

NVQTAuthorizationHelper::Status NVQTAuthorizationHelper::authorizationStatus(Mode mode) {
    return mImp->authorizationStatus(mode);
}

void NVQTAuthorizationHelper::requestAuthorization(Mode mode) { mImp->requestAuthorization(mode); }
