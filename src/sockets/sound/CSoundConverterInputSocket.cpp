/*
 * Converts audio on the pull side: each outer read is split into chunks that are read from the
 * target into m_buffer, run through m_converter and written to the caller's buffer.
 * MakeConverterAndBuffer decides between two modes, and the presence of m_converter is what DoRead
 * tests to tell them apart. It therefore has to run again whenever the target or this socket's
 * sample type changes. Side bands of the chunk reads are gathered into the caller's list as the
 * loop goes.
 */
#include "sockets/sound/CSoundConverterInputSocket.h"

#include "sockets/core/SocketResults.h"

#include "sample-formats/funnels/SampleTypeConverterFactory.h"

#include <algorithm>

namespace {

CSoundTraits InputTraits(const CCountedPtr<CSoundPullSocket>& source, const CSampleType& type)
{
    // This runs while the base class is being initialised, so a null source throws before the
    // m_buffer initialiser dereferences it.
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    return CSoundTraits(type, source->GetChannels(), source->GetSampleRate());
}

}  // namespace

CSoundConverterInputSocket::CSoundConverterInputSocket(const CCountedPtr<CSoundPullSocket>& source,
                                                       const CSampleType& type,
                                                       const CCountedPtr<CSampleFunnelFilter>& filter, Int64 n)
    : CSoundForwardPullSocket(InputTraits(source, type), source),
      m_filter(filter),
      m_buffer(source->GetDataTraits(), 0, false),
      m_chunk(n)
{
    MakeConverterAndBuffer();
}

CSoundConverterInputSocket::~CSoundConverterInputSocket()
{
    m_converter.reset();
}

void CSoundConverterInputSocket::MakeConverterAndBuffer()
{
    m_converter.reset();
    const CDataTraits sourceTraits = m_target->GetDataTraits();
    // A filter forces a converter even between equal types, because the funnel is the only place
    // where it is applied.
    if (!(m_target->GetSampleType() == GetSampleType()) || m_filter) {
        m_converter.reset(NplAudio_CreateSampleTypeConverter(m_target->GetSampleType(), GetSampleType(),
                                                             m_target->GetChannels(), m_filter));
        if (!m_converter)
            NPLThrow(kSocketParameterError);
        const int32_t code = m_buffer.Realloc(m_chunk == kInt64Unknown ? 0 : m_chunk, false, &sourceTraits, false);
        if (code != 0)
            NPLThrow(code);
    } else {
        const int32_t code = m_buffer.Realloc(0, false, &sourceTraits, false);
        if (code != 0)
            NPLThrow(code);
    }
}

bool CSoundConverterInputSocket::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source)
{
    if (!source || source->GetChannels() != GetChannels() || source->GetSampleRate() != GetSampleRate())
        return false;
    m_target = source;
    // The type must be taken over before the rebuild, which compares it with the target's.
    // Afterwards both are equal, so a converter is made only if there is a filter.
    SetSampleType(source->GetSampleType());
    MakeConverterAndBuffer();
    return true;
}

Int64 CSoundConverterInputSocket::DoRead(const CSocketReadRequest& request)
{
    if (!m_converter) {
        if (!m_target) {
            request.SetResult(kSocketStateError, 0, false);
            return request.Emit();
        }
        return m_target->Read(request);
    }
    const Int64 wanted = request.requested;
    if (m_chunk == kInt64Unknown && m_buffer.GetCount() < wanted) {
        // Without a chunk size the buffer follows the largest request.
        const int32_t code = m_buffer.Realloc(wanted, false, nullptr, false);
        if (code != 0) {
            request.SetResult(code, 0, false);
            return request.Emit();
        }
    }
    const int32_t channels = GetChannels();
    const Int64 frameSize = GetFrameSize();
    auto* out = static_cast<uint8_t*>(request.buffer.GetRawAddress());
    Int64 done = 0;
    while (done < wanted) {
        // With m_chunk 4096 and 10000 frames wanted, full reads take 4096, 4096 and 1808 frames,
        // at the request's position plus 0, 4096 and 8192.
        const Int64 chunk = m_chunk == kInt64Unknown ? wanted - done : std::min(m_chunk, wanted - done);
        Int64 position = request.position;
        // kInt64Default is handed on for every chunk: the source continues from where it is.
        if (position != kInt64Unknown && position != kInt64Default)
            position += done;
        CSidebandList bands;
        // The throw bits are masked out for the chunk read; its outcome is copied to the outer
        // request, which is emitted once after the loop.
        const CSocketReadRequest inner(m_buffer.GetPointer(), chunk, &bands,
                                       request.flags & ~(CSocketRequest::kThrowBits | CSocketRequest::kWriteKind),
                                       position, request.deadline, request.controlAgent);
        const Int64 got = m_target->Read(inner);
        if (request.sidebandList != nullptr)
            *request.sidebandList << bands;
        // The funnel counts single samples, not frames, hence the multiplication by channels. A
        // null output buffer is handed on as null, without offset arithmetic.
        if (got > 0)
            m_converter->FunnelBuffer(out != nullptr ? out + done * frameSize : nullptr, m_buffer.GetPointer().GetRawAddress(),
                                      static_cast<int>(got * channels));
        request.SetResult(inner, 0, false);
        if (got > 0)
            done += std::min(got, chunk);
        // A short read does not end the loop: if 1000 of 4096 frames arrive, the next round asks
        // for the rest from frame 1000 on. Only a result other than 0 or a read without frames
        // stops it.
        if (request.result != 0 || got <= 0)
            break;
    }
    request.SetResult(0, done, false);
    return request.Emit();
}
