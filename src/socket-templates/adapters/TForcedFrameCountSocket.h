// A pull adapter that presents its source under a fixed frame count and a shifted position
// scale: a read at p reads the source at p + offset, its side bands are moved back by the
// offset, and GetFrameCount reports the forced count whatever the source says.
//
// Instances: over CDataForwardPullSocket and CSoundForwardPullSocket.
//
// Threads: see the socket template model.
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

template <class Base>
class TForcedFrameCountSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TForcedFrameCountSocket"; }
    };

    // A null source throws 0x80004003.
    TForcedFrameCountSocket(const TSocketTemplateTarget<Base>& target, Int64 forcedFrameCount, Int64 positionOffset);
    ~TForcedFrameCountSocket() override;

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return m_forcedFrameCount; }

private:
    Int64 m_forcedFrameCount;
    Int64 m_positionOffset;
};
