// The receivers a queue talks to: the delegate that receives its media buffers (a pin), the
// delegate told of a new media format (the audio converter), and the optional observer of
// queued buffers.
//
// Threads: called on the queue's delivering thread (the producer's, or the queue's own).
#pragma once

#include "device-support/NVAVResult.h"

#include <memory>
#include <string>

class NVAVMediaBuffer;
class NVAVObject;

class NVAVMediaBufferDelegate {
public:
    virtual ~NVAVMediaBufferDelegate() = default;
    virtual NVAVResult MediaBufferReceived(std::shared_ptr<NVAVObject> sender, std::shared_ptr<NVAVMediaBuffer> buffer) = 0;
    // How pins and logs name this receiver; the pins answer their friendly name.
    virtual std::string GetDelegateName() const { return {}; }
};

class NVAVMediaFormatChangeDelegate {
public:
    virtual ~NVAVMediaFormatChangeDelegate() = default;
    virtual NVAVResult MediaFormatChanged(std::shared_ptr<NVAVObject> sender, std::shared_ptr<NVAVMediaBuffer> buffer) = 0;
};

class NVAVQueueObserver {
public:
    virtual ~NVAVQueueObserver() = default;
    // True asks the queue to hand the buffer to its receiver at once, besides queueing it.
    virtual bool BufferWillBeQueued(std::shared_ptr<NVAVMediaBuffer> buffer) = 0;
    virtual bool BufferQueued(std::shared_ptr<NVAVMediaBuffer> buffer) = 0;
};
