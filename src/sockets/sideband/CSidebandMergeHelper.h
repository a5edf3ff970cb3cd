// Through this interface a mixing socket merges the side bands of its sources into the list it
// delivers. Nothing implements it yet; the mixer ignores the result.
//
// Threads: called on the thread that reads the mixer.
#pragma once

#include "sockets/core/Int64.h"

#include "portable-core/objects/CCountedObject.h"

class CDataPullSocket;
class CSidebandList;

class CSidebandMergeHelper : public virtual CCountedObject {
public:
    ~CSidebandMergeHelper() override = default;
    // One pass of a mix: merged is the pass's list (the first source's side bands), sourceBands
    // those of a further source; frames is the pass length, position the mixer's position.
    virtual int MergeSidebands(CSidebandList& merged, CDataPullSocket* firstSource, CSidebandList& sourceBands,
                               CDataPullSocket* source, Int64 frames, Int64 position) = 0;
};
