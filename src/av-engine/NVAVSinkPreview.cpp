/*
 * Builds up to two renderer children and routes each incoming buffer to one of them by input
 * index. Init sets up the sink's own pins, then asks the manager for the children that mediaKind
 * calls for; Deinit takes them down again. Each child pointer has its own mutex, held while the
 * child is created, fed or removed, so audio and video do not wait for each other here. Buffers
 * pass only in the Running state.
 */
#include "av-engine/NVAVSinkPreview.h"

#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVManager.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/threads/CNplThreadMutexLock.h"

NPL_DBG_MODULE("NVAVSinkPreview");

NVAVSinkPreview::NVAVSinkPreview(const NVAVSinkConfig& config)
    : NVAVSink("NVAVSinkPreview", GetMyObjectProperties(), config, 2)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
}

NVAVSinkPreview::~NVAVSinkPreview()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    DeinitInDestructor();
}

KVCMap* NVAVSinkPreview::GetMyObjectProperties()
{
    static KVCMap* const map = [] {
        // Extends a copy, so the two added properties do not appear in the base sink's own table.
        auto* table = new KVCMap(*NVAVSink::GetMyObjectProperties());
        table->Add(new KVCBoolProperty<NVAVSinkPreview>(kNVAVPropAlternativeAudioRenderer,
                                                        &NVAVSinkPreview::SelectAlternativeAudioRenderer,
                                                        &NVAVSinkPreview::IsAlternativeAudioRendererSelected));
        table->Add(new KVCBoolProperty<NVAVSinkPreview>(kNVAVPropAlternativeVideoRenderer,
                                                        &NVAVSinkPreview::SelectAlternativeVideoRenderer,
                                                        &NVAVSinkPreview::IsAlternativeVideoRendererSelected));
        return table;
    }();
    return map;
}

// An uninitialised preview only stores the choice: its next Init uses it (a re-initialisation
// would initialise it behind its owner's back).
void NVAVSinkPreview::SelectAlternativeAudioRenderer(bool alternative)
{
    // Stored before the re-initialisation is requested, because Init reads the flag to pick the
    // child's sink type. The old value is not compared, so selecting the same renderer again also
    // re-initialises.
    m_alternativeAudioRenderer = alternative;
    if (IsInitialized())
        ReinitAsync(0);
}

void NVAVSinkPreview::SelectAlternativeVideoRenderer(bool alternative)
{
    m_alternativeVideoRenderer = alternative;
    if (IsInitialized())
        ReinitAsync(0);
}

NVAVResult NVAVSinkPreview::CreateChild(CNplThreadMutex& mutex, std::shared_ptr<NVAVSink>& child, NVAVSinkType type)
{
    CNplThreadMutexLock lock(mutex);
    // Works on a copy: only the child's config gets the renderer type, and m_config keeps the
    // preview's own for the next Init.
    NVAVSinkConfig config = m_config;
    config.sinkType = type;
    // Throws std::bad_weak_ptr when no shared_ptr holds this sink; Init catches it and turns it
    // into ErrInvalidState.
    auto self = std::dynamic_pointer_cast<NVAVUnit>(shared_from_this());
    return NVAVManager::GetNVAVManager()->CreateSink(config, child, self, true);
}

NVAVResult NVAVSinkPreview::Init()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    NVAVResult result = InitSink(PinTypePassthrough);
    if (!result.Succeeded())
        return result;
    try {
        // Kind 1 makes only the video child, 0 only the audio child, 2 both, video first. With
        // kind 2 a failed video child skips the audio one, and the Deinit below removes whatever
        // was already made.
        if (m_config.mediaKind == 1 || m_config.mediaKind == 2)
            result = CreateChild(m_videoSinkMutex, m_videoSink,
                                 m_alternativeVideoRenderer ? NVAVSinkTypeVideoRendererAlternative
                                                            : NVAVSinkTypeVideoRenderer);
        if (result.Succeeded() && (m_config.mediaKind == 0 || m_config.mediaKind == 2))
            result = CreateChild(m_audioSinkMutex, m_audioSink,
                                 m_alternativeAudioRenderer ? NVAVSinkTypeAudioRendererAlternative
                                                            : NVAVSinkTypeAudioRenderer);
    } catch (const std::bad_weak_ptr&) {
        NPL_ERR("<%s> is not held by a shared reference", GetFriendlyName().c_str());
        result = NVAVResult::ErrInvalidState;
    }
    if (result.Succeeded())
        StoreUnitState(NVAVUnitStatePaused);
    else
        Deinit();
    return result;
}

// Compares owners by identity, so it also unregisters the children from the destructor.
void NVAVSinkPreview::RemoveChild(CNplThreadMutex& mutex, std::shared_ptr<NVAVSink>& child)
{
    // Waits for a buffer being pushed to this child, and keeps later ones out until the pointer is
    // cleared.
    CNplThreadMutexLock lock(mutex);
    if (!child)
        return;
    if (child->IsOwnedBy(*this)) {
        NVAVManager::GetNVAVManager()->RemoveUnit(child);
        RemoveChildUnit(child);
    }
    child->Deinit();
    child.reset();
}

void NVAVSinkPreview::Deinit()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Set first, so that new buffers are refused before the children go. One already past the
    // state check finds an empty pointer and gets ErrNullPointer.
    StoreUnitState(NVAVUnitStateUninitialized);
    RemoveChild(m_audioSinkMutex, m_audioSink);
    RemoveChild(m_videoSinkMutex, m_videoSink);
    NVAVSink::Deinit();
}

NVAVResult NVAVSinkPreview::InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin>, int32_t inputIndex,
                                                     std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    // Both children receive on their own input 0: a buffer from input 1 here reaches input 0 of
    // the audio child.
    const auto push = [&](CNplThreadMutex& mutex, const std::shared_ptr<NVAVSink>& child) {
        CNplThreadMutexLock lock(mutex);
        return child ? child->SendFrame(0, std::move(buffer)) : NVAVResult(NVAVResult::ErrNullPointer);
    };
    if (inputIndex == 0)
        return push(m_videoSinkMutex, m_videoSink);
    if (inputIndex == 1)
        return push(m_audioSinkMutex, m_audioSink);
    return NVAVResult::ErrInvalidState;
}

std::shared_ptr<NVAVSink> NVAVSinkPreview::GetVideoSink()
{
    // The lock covers copying the pointer only. The caller's copy keeps the child alive after
    // RemoveChild, but de-initialised.
    CNplThreadMutexLock lock(m_videoSinkMutex);
    return m_videoSink;
}

std::shared_ptr<NVAVSink> NVAVSinkPreview::GetAudioSink()
{
    CNplThreadMutexLock lock(m_audioSinkMutex);
    return m_audioSink;
}
