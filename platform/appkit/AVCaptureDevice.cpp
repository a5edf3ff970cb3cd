/*
 * Keeps one permission record per media type in a mutex-guarded map and answers status queries
 * from it. A request settles an undetermined permission from the simulated user's answer, then
 * passes the result to the handler on a global dispatch queue. The simulation functions preset the
 * answer or the status and read the prompt count; clearing the map returns each type to the
 * defaults.
 */
#include "appkit/AVCaptureDevice.h"

#include "appkit/AppKitState.h"
#include "appkit/NSNotificationCenter.h"
#include "dispatch/Dispatch.h"

#include <map>
#include <mutex>

const AVMediaType AVMediaTypeAudio = "soun";
const AVMediaType AVMediaTypeVideo = "vide";

namespace {

struct Permission {
    AVAuthorizationStatus status = AVAuthorizationStatusNotDetermined;
    bool userGrants = true;
    int prompts = 0;
};

std::mutex gMutex;
std::map<AVMediaType, Permission>& permissions() {
    // Allocated once and never freed, so worker threads can still use it while static objects are
    // destroyed at exit.
    static auto* p = new std::map<AVMediaType, Permission>();
    return *p;
}

}  // namespace

AVAuthorizationStatus AVCaptureDevice::authorizationStatusForMediaType(const AVMediaType& mediaType) {
    std::lock_guard<std::mutex> lock(gMutex);
    return permissions()[mediaType].status;
}

void AVCaptureDevice::requestAccessForMediaType(const AVMediaType& mediaType, std::function<void(bool)> handler) {
    bool granted;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto& p = permissions()[mediaType];
        // Only this state consults userGrants; a restricted, denied or authorized status stays as
        // it is and adds no prompt.
        if (p.status == AVAuthorizationStatusNotDetermined) {
            ++p.prompts;  // the user decides once; later requests get the decision
            p.status = p.userGrants ? AVAuthorizationStatusAuthorized : AVAuthorizationStatusDenied;
        }
        granted = p.status == AVAuthorizationStatusAuthorized;
    }
    // Without a handler the decision above has still been recorded.
    if (!handler) return;
    // Queued after the lock is released; gMutex is not recursive, and the handler may call back
    // into this class.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [handler = std::move(handler), granted] { handler(granted); });
}

namespace appkit {

void resetAuthorization() {
    std::lock_guard<std::mutex> lock(gMutex);
    permissions().clear();
}

}  // namespace appkit

namespace AppKitSimulation {

void setAuthorizationStatus(const AVMediaType& mediaType, AVAuthorizationStatus status) {
    std::lock_guard<std::mutex> lock(gMutex);
    permissions()[mediaType].status = status;
}

void setUserAnswer(const AVMediaType& mediaType, bool grant) {
    std::lock_guard<std::mutex> lock(gMutex);
    permissions()[mediaType].userGrants = grant;
}

int authorizationPrompts(const AVMediaType& mediaType) {
    std::lock_guard<std::mutex> lock(gMutex);
    return permissions()[mediaType].prompts;
}

void postScreenUnlocked() {
    dispatch_async(dispatch_get_main_queue(), [] {
        NSDistributedNotificationCenter::defaultCenter().postNotification({"com.apple.screenIsUnlocked", nullptr});
    });
}

}  // namespace AppKitSimulation
