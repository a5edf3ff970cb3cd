// Watches the computer's audio devices. While initialised, every change of the device list or
// of the default output queues a change pass on the main queue, which lists the devices again,
// compares them with the last lists by device path and posts, in this order and each only when
// it applies, on the default notification center:
//   SystemAudioInputsAddedNotification / ...InputsRemoved... ("inputs": NVTSAudioDeviceBaseList)
//   SystemAudioOutputsAddedNotification / ...OutputsRemoved... ("outputs": NVTSAudioDeviceBaseList)
//   SystemAudioOutputDefaultDeviceChanged ("outputs": std::string, the new default entry's id)
// each with "moreComing" (bool): true when a further notice of the same pass follows.
// Values point into the pass's own data and are valid only during the post.
//
// Threads: construction, Init, Deinit and destruction on the main (GUI) thread; passes run
// there too. The listener runs on the audio layer's notification thread and only queues.
// A pass queued before the observer was destroyed does nothing.
#pragma once

#include "core-audio/AudioHardwareBase.h"
#include "device-support/NVAVResult.h"

#include <memory>
#include <string>

class NVTSDeviceObserverSystemAudio {
public:
    NVTSDeviceObserverSystemAudio();
    virtual ~NVTSDeviceObserverSystemAudio();  // deinitialises first
    NVTSDeviceObserverSystemAudio(const NVTSDeviceObserverSystemAudio&) = delete;
    NVTSDeviceObserverSystemAudio& operator=(const NVTSDeviceObserverSystemAudio&) = delete;

    // Takes the first lists and registers the default-output and device-list listeners.
    // ErrNotInitialized when either cannot be registered (nothing stays registered then).
    virtual NVAVResult Init();
    virtual void Deinit();
    virtual bool IsInitialized();

    // The process-wide switch: while off, listener calls queue nothing. Any thread.
    static void EnableDeviceObserverCallback();
    static void DisableDeviceObserverCallback();

    static OSStatus NVTSDeviceObserverAudioObjectPropertyListenerProc(AudioObjectID objectID, UInt32 numberAddresses,
                                                                      const AudioObjectPropertyAddress* addresses,
                                                                      void* clientData);

    static const std::string SystemAudioInputsAddedNotification;
    static const std::string SystemAudioInputsRemovedNotification;
    static const std::string SystemAudioOutputsAddedNotification;
    static const std::string SystemAudioOutputsRemovedNotification;
    static const std::string SystemAudioOutputDefaultDeviceChanged;
    static const std::string SystemAudioInputsKey;
    static const std::string SystemAudioOutputsKey;
    static const std::string MoreNotificationsComingKey;

    struct State;

private:
    std::shared_ptr<State> mState;
};
