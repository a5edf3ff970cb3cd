// Captures the sound of one application, named by its bundle identifier, through the capture
// kit. While active, every IO cycle of the kit hands each registered callback (one per mix
// input) the block as two float buffers, left and right, of at most kCaptureFrames frames (a
// longer block comes in pieces); a buffer's mDataByteSize is its piece's size. A mono block
// fills both channels; a wider one gives its first two. The source follows the system's
// default output device and restarts its capture about 100 ms after a stream format of that
// device changed. It also gives the application's icon as PNG data and whether it is installed.
//
// Threads: everything on the GUI thread (main queue), except the callbacks, which run on the
// kit's IO thread. The IO side takes no lock and allocates nothing: it reads the callback list
// as an immutable snapshot that the GUI thread swaps; RemoveCallBack returns only once the IO
// side can no longer call what it removed. A callback must not add or remove callbacks.
#pragma once

#include "core-audio/AudioHardwareBase.h"

#include <cstdint>
#include <memory>
#include <string>

class NSImage;

// The captured block (two mono float buffers), its frame count, its sample rate, the kit's
// 64-bit value of the cycle (the block's host time) and the context given at registration.
typedef void (*ARKAudioReceivedCallback)(AudioBufferList* buffers, UInt64 frames, Float64 sampleRate,
                                         int64_t cycleValue, void* context);

class NVTSARKAudioSource {
public:
    // A cycle of the largest quantum a desktop uses (8192) comes as one block: the rings of the
    // mixes judge their reader's delay by the blocks they receive.
    static constexpr uint32_t kCaptureFrames = 8192;

    // A null callback registers nothing. Reads the icon and the installed flag.
    NVTSARKAudioSource(const std::string& identifier, const std::string& name, ARKAudioReceivedCallback callback,
                       void* context, const std::string& mixerID);
    virtual ~NVTSARKAudioSource();  // unregisters its listeners, then stops capture
    NVTSARKAudioSource(const NVTSARKAudioSource&) = delete;
    NVTSARKAudioSource& operator=(const NVTSARKAudioSource&) = delete;

    // One entry per (context, mixer identifier): registering the pair again changes nothing.
    void AddCallback(ARKAudioReceivedCallback callback, void* context, const std::string& mixerID);
    // When the mixer identifier has entries, removes every entry of the context.
    void RemoveCallBack(void* context, const std::string& mixerID);
    unsigned GetCountOfCallbacksForMixerID(const std::string& mixerID);

    // False when already active or the identifier is empty.
    bool Activate();
    void Deactivate();
    bool GetIsActive() const;

    std::string GetIdentifier() const;
    std::string GetName() const;
    bool ImageExists() const;
    bool IsInstalled() const;
    bool UpdateIsInstalledFlag();

    // PNG bytes of the icon (malloc'ed; the caller frees them); 0 without an icon.
    int CopyImageData(void** out, int width, int height, bool resize);
    // With resize, the image drawn at width x height; without, the representation that best
    // fills the size, unscaled. 0 without an image, an out pointer or PNG data.
    static int CopyImageDataFromNSImage(const std::shared_ptr<NSImage>& image, void** out, int width, int height,
                                        bool resize);
    static std::shared_ptr<NSImage> NSImageForBundleID(const std::string& bundleIdentifier);
    static bool AppWithIdentifierIsInstalled(const std::string& bundleIdentifier);
    static AudioObjectID GetDefaultOutputDeviceID();

    // Listeners for the physical format of the default output's streams, and for the default
    // output itself (the format listeners move with it). A failure removes what the call added.
    OSStatus RegisterForDefaultOutputAudioFormatChanges();
    OSStatus RemoveOutputDeviceFormatListener();
    OSStatus RegisterForDefaultDeviceChanges();
    OSStatus RemoveDefaultDeviceListener();

    // Cycles since the last activation that found no callback, and blocks without channels.
    uint64_t GetCyclesWithoutCallbacks() const;

    struct Impl;

private:
    friend struct NVTSARKAudioSourceRestart;
    std::unique_ptr<Impl> d;
};

OSStatus NVTSARKAudioSource_defaultDeviceChanged(AudioObjectID objectID, UInt32 numberAddresses,
                                                 const AudioObjectPropertyAddress* addresses, void* clientData);
OSStatus NVTSARKAudioSource_outputStreamChanged(AudioObjectID objectID, UInt32 numberAddresses,
                                                const AudioObjectPropertyAddress* addresses, void* clientData);
