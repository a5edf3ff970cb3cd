#include "sockets/buffers/CPullChainedArray.h"

#include "sockets/core/RequiredPeer.h"
#include "sockets/core/SocketResults.h"

CPullChainedArray::CPullChainedArray(const CSoundTraits& traits, const CCountedPtr<CSoundPullSocket>& source,
                                     const std::vector<CCountedPtr<CSoundPullSocket>>& stages,
                                     const std::vector<bool>& bypass)
    : CSoundPullSocket(traits), m_source(RequiredPeer(source)), m_stages(stages), m_bypass(bypass)
{
    m_bypass.resize(m_stages.size(), false);
    RelinkSources();
}

CPullChainedArray::~CPullChainedArray() = default;

bool CPullChainedArray::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source)
{
    if (!source)
        return false;
    if (source != m_source)
        m_source = source;
    RelinkSources();
    return true;
}

void CPullChainedArray::RelinkSources()
{
    CCountedPtr<CSoundPullSocket> end = m_source;
    for (size_t i = 0; i < m_stages.size(); ++i)
        if (!m_bypass[i] && m_stages[i] && m_stages[i]->ChangeSoundSource(end))
            end = m_stages[i];
    m_lastStage = end;
    CSoundFilterQuality quality;
    quality.quality = 0.5;
    quality.bufferBytes = 4194304;
    quality.mode = 1;
    quality.bleedingTail = false;
    m_converter = end->MakeTraitsConverter(*static_cast<const CSoundTraits*>(this), quality, 4096);
}

int CPullChainedArray::CountSources(bool activeOnly) const
{
    int count = 0;
    for (size_t i = 0; i < m_stages.size(); ++i)
        if (m_stages[i] && (!activeOnly || !m_bypass[i]))
            ++count;
    return count;
}

Int64 CPullChainedArray::DoRead(const CSocketReadRequest& r)
{
    if (!m_converter) {
        r.SetResult(kSocketStateError, 0, false);
        return r.Emit();
    }
    const Int64 n = m_converter->Read(r);
    return n;
}

Int64 CPullChainedArray::DoGetFrameCount() const
{
    return m_converter ? m_converter->GetFrameCount() : kInt64Unknown;
}
