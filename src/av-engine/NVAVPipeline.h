// The base of the engine's pipelines. So far the least the registry needs: a unit that the
// manager lists among its pipelines and recognises by type.
//
// Threads: as NVAVUnit.
#pragma once

#include "av-engine/NVAVUnit.h"

class NVAVPipeline : public NVAVUnit {
public:
    NVAVPipeline(const std::string& friendlyName, KVCMap* properties, int32_t pipelineType = 0)
        : NVAVUnit(friendlyName, properties, 0, 0), m_pipelineType(pipelineType)
    {
    }
    // 1 = preview; the processor idles a type-2 pipeline's slots that requested nothing.
    int32_t GetPipelineType() const { return m_pipelineType; }

private:
    int32_t m_pipelineType;
};
