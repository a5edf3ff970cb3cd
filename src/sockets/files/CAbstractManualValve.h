// A counted interface for a valve that its owner opens and closes by hand. No class implements
// it yet.
//
// The interface has five abstract operations whose names and meaning the design leaves open;
// nothing here guesses them. They are added, with the first implementation, when a valve is
// needed. Until then the destructor is the abstract member, so the interface cannot be made on
// its own.
//
// Threads: as the implementation says.
#pragma once

#include "portable-core/objects/CCountedObject.h"

class CAbstractManualValve : public virtual CCountedObject {
public:
    ~CAbstractManualValve() override = 0;
};

inline CAbstractManualValve::~CAbstractManualValve() {}
