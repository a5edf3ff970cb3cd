// The composite sink of sink type 1: it makes a video renderer child (type 3, or 4 when the
// alternative one is selected) and an audio renderer child (type 5, or 6) through the engine
// manager as its stream type asks, and hands buffers of input pin 0 to the video child and of
// pin 1 to the audio child. Selecting the other renderer re-initialises it asynchronously.
// De-initialising (also from the destructor) unregisters and de-initialises its own children.
//
// Threads: as NVAVSink; InputMediaBufferReceived on the producer's thread, serialised with the
// replacement of each child by that child's mutex.
#pragma once

#include "av-engine/NVAVSink.h"
#include "portable-core/threads/CNplThreadMutex.h"

class NVAVSinkPreview : public NVAVSink {
public:
    explicit NVAVSinkPreview(const NVAVSinkConfig& config);
    ~NVAVSinkPreview() override;

    void SelectAlternativeAudioRenderer(bool alternative);
    bool IsAlternativeAudioRendererSelected() const { return m_alternativeAudioRenderer; }
    void SelectAlternativeVideoRenderer(bool alternative);
    bool IsAlternativeVideoRendererSelected() const { return m_alternativeVideoRenderer; }

    // Passthrough input pins, then the children; Paused on success, de-initialised on failure
    // (with the manager's result). The sink must be held by a shared reference.
    NVAVResult Init() override;
    void Deinit() override;
    NVAVResult InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin> pin, int32_t inputIndex,
                                        std::shared_ptr<NVAVMediaBuffer> buffer) override;
    bool AcceptsVideo() const override { return true; }
    bool AcceptsAudio() const override { return true; }

    std::shared_ptr<NVAVSink> GetVideoSink();
    std::shared_ptr<NVAVSink> GetAudioSink();

    // The sink's table plus "Alternative Audio Renderer" and "Alternative Video Renderer".
    static KVCMap* GetMyObjectProperties();

private:
    NVAVResult CreateChild(CNplThreadMutex& mutex, std::shared_ptr<NVAVSink>& child, NVAVSinkType type);
    void RemoveChild(CNplThreadMutex& mutex, std::shared_ptr<NVAVSink>& child);

    bool m_alternativeAudioRenderer = false;
    bool m_alternativeVideoRenderer = false;
    CNplThreadMutex m_videoSinkMutex;
    std::shared_ptr<NVAVSink> m_videoSink;
    CNplThreadMutex m_audioSinkMutex;
    std::shared_ptr<NVAVSink> m_audioSink;
};
