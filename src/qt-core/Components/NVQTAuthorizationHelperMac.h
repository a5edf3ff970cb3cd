// Media authorization over the capture-device stand-in. Threads: see NVQTAuthorizationHelperImp.
#pragma once

#include "qt-core/Components/NVQTAuthorizationHelper.h"

class NVQTAuthorizationHelperMac : public NVQTAuthorizationHelperImp {
    Q_OBJECT
public:
    NVQTAuthorizationHelper::Status authorizationStatus(NVQTAuthorizationHelper::Mode mode) override;
    void requestAuthorization(NVQTAuthorizationHelper::Mode mode) override;
};
