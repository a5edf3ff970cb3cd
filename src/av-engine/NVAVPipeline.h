// The base of the engine's pipelines. So far the least the registry needs: a unit that the
// manager lists among its pipelines and recognises by type.
//
// Threads: as NVAVUnit.
#pragma once

#include "av-engine/NVAVUnit.h"

class NVAVPipeline : public NVAVUnit {
public:
    NVAVPipeline(const std::string& friendlyName, KVCMap* properties) : NVAVUnit(friendlyName, properties, 0, 0) {}
};
