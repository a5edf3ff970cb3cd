/*
 * Converts audio on the push side: each chunk of the caller's frames goes through m_converter into
 * m_buffer and is then written to the target. Without a converter the request is passed on as it
 * is. In both modes m_outputPosition advances by the frames the target took, and the converting
 * path uses it to pick the side bands that belong to each chunk. MakeConverterAndBuffer chooses
 * the mode and must follow any change of target or sample type.
 */
#include "sockets/sound/CSoundConverterOutputSocket.h"

#include "sockets/core/SocketResults.h"

#include "sample-formats/funnels/SampleTypeConverterFactory.h"

#include <algorithm>

namespace {

CSoundTraits OutputTraits(const CCountedPtr<CSoundPushSocket>& destination, const CSampleType& type)
{
    // The base class initialiser calls this first, so a null destination throws before the
    // buffer's initialiser uses it.
    if (!destination)
        NPLThrow(kNPLResultInvalidPointer);
    return CSoundTraits(type, destination->GetChannels(), destination->GetSampleRate());
}

}  // namespace

CSoundConverterOutputSocket::CSoundConverterOutputSocket(const CCountedPtr<CSoundPushSocket>& destination,
                                                         const CSampleType& type,
                                                         const CCountedPtr<CSampleFunnelFilter>& filter, Int64 n)
    : CSoundForwardPushSocket(OutputTraits(destination, type), destination),
      m_filter(filter),
      m_buffer(destination->GetDataTraits(), 0, false),
      m_chunk(n)
{
    MakeConverterAndBuffer();
}

CSoundConverterOutputSocket::~CSoundConverterOutputSocket()
{
    m_converter.reset();
}

void CSoundConverterOutputSocket::MakeConverterAndBuffer()
{
    m_converter.reset();
    const CDataTraits destinationTraits = m_target->GetDataTraits();
    Int64 frames = 0;
    // The conversion runs from this socket's type to the target's. If the types match and there is
    // no filter, frames stays 0 and the buffer is set to no frames.
    if (!(m_target->GetSampleType() == GetSampleType()) || m_filter) {
        m_converter.reset(NplAudio_CreateSampleTypeConverter(GetSampleType(), m_target->GetSampleType(),
                                                             m_target->GetChannels(), m_filter));
        if (!m_converter)
            NPLThrow(kSocketParameterError);
        frames = m_chunk == kInt64Unknown ? 0 : m_chunk;
    }
    const int32_t code = m_buffer.Realloc(frames, false, &destinationTraits, false);
    if (code != 0)
        NPLThrow(code);
}

bool CSoundConverterOutputSocket::ChangeSoundDestination(const CCountedPtr<CSoundPushSocket>& destination)
{
    if (!destination || destination->GetChannels() != GetChannels() ||
        destination->GetSampleRate() != GetSampleRate())
        return false;
    m_target = destination;
    // Taking the type first lets the rebuild see equal types, so that a converter remains only
    // where a filter needs one.
    SetSampleType(destination->GetSampleType());
    MakeConverterAndBuffer();
    return true;
}

Int64 CSoundConverterOutputSocket::DoWrite(const CSocketWriteRequest& request)
{
    // A write without a position leaves m_outputPosition where earlier writes brought it, so side
    // bands are still matched against a running position.
    if (request.position != kInt64Unknown)
        m_outputPosition = request.position;
    if (!m_target) {
        request.SetResult(kSocketStateError, 0, false);
        return request.Emit();
    }
    if (!m_converter) {
        const Int64 written = m_target->Write(request);
        if (written > 0)
            m_outputPosition += written;
        return written;
    }
    const Int64 wanted = request.requested;
    // Without a chunk size the whole request is converted in one go, so the buffer must hold all
    // of it. It grows here and is not shrunk for smaller requests.
    if (m_chunk == kInt64Unknown && m_buffer.GetCount() < wanted) {
        const int32_t code = m_buffer.Realloc(wanted, false, nullptr, false);
        if (code != 0) {
            request.SetResult(code, 0, false);
            return request.Emit();
        }
    }
    const int32_t channels = GetChannels();
    const Int64 frameSize = GetFrameSize();
    const auto* in = static_cast<const uint8_t*>(request.buffer.GetRawAddress());
    Int64 done = 0;
    while (done < wanted) {
        const Int64 chunk = m_chunk == kInt64Unknown ? wanted - done : std::min(m_chunk, wanted - done);
        m_converter->FunnelBuffer(m_buffer.GetPointer().GetRawAddress(), in != nullptr ? in + done * frameSize : nullptr,
                                  static_cast<int>(chunk * channels));
        Int64 position = request.position;
        if (position != kInt64Unknown && position != kInt64Default)
            position += done;
        CSidebandList bands;
        // The segment is half open: at position 1000 with a chunk of 512 it holds the side bands
        // from 1000 to 1511. Once the chunk is fully taken, the next segment starts at 1512, so a
        // band on the border goes out once.
        if (request.sidebandList != nullptr)
            bands = request.sidebandList->CopySegment(m_outputPosition, m_outputPosition + chunk);
        const CSocketWriteRequest inner(m_buffer.GetPointer(), chunk, &bands,
                                        request.flags & ~CSocketRequest::kThrowBits, position, request.deadline,
                                        request.controlAgent);
        const Int64 taken = m_target->Write(inner);
        // Progress follows what the target took, not what was converted. If it takes 300 of 512
        // frames, the next round converts again from input frame 300.
        if (taken > 0) {
            m_outputPosition += taken;
            done += std::min(taken, chunk);
        }
        // The loop condition below reads request.result, so the chunk's outcome has to be copied
        // to the outer request first.
        request.SetResult(inner, 0, false);
        if (request.result != 0 || taken <= 0)
            break;
    }
    request.SetResult(0, done, false);
    return request.Emit();
}
