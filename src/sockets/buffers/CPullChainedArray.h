// A list of stages run one after the other on a source, ending in a traits converter to this
// socket's traits. A stage joins the chain when its bypass flag is clear and it accepts the
// chain so far as its source; reads go to the converter at the end.
//
// Threads: see CDataSocket; RelinkSources and ChangeSoundSource on the driving thread.
#pragma once

#include "sockets/sound/CSoundPullSocket.h"

#include <vector>

class CPullChainedArray : public CSoundPullSocket {
public:
    // stages and bypass flags in order (a missing flag counts as clear). A null source throws
    // 0x80004003; the chain is built at once.
    CPullChainedArray(const CSoundTraits& traits, const CCountedPtr<CSoundPullSocket>& source,
                      const std::vector<CCountedPtr<CSoundPullSocket>>& stages, const std::vector<bool>& bypass);
    ~CPullChainedArray() override;

    // Null: false, nothing changes. Otherwise the new source and a rebuilt chain.
    bool ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source) override;
    void RelinkSources();
    // Stages present; with activeOnly only those not bypassed.
    int CountSources(bool activeOnly) const;

    const CCountedPtr<CSoundPullSocket>& GetLastStage() const { return m_lastStage; }
    const CCountedPtr<CSoundPullSocket>& GetConverter() const { return m_converter; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CSoundPullSocket> m_source;
    CCountedPtr<CSoundPullSocket> m_converter;
    CCountedPtr<CSoundPullSocket> m_lastStage;
    std::vector<CCountedPtr<CSoundPullSocket>> m_stages;
    std::vector<bool> m_bypass;
};
