// A counted interface for a valve that its owner opens and closes by hand. No class implements
// it yet.
//
// The interface is to carry five abstract operations, but their names and meaning are not
// settled, so none is declared here rather than guessed; they come with the first valve that
// is needed. Until then the destructor is the abstract member, so the interface cannot be made
// on its own.
//
// Threads: as the implementation says.
#pragma once

#include "portable-core/objects/CCountedObject.h"

class CAbstractManualValve : public virtual CCountedObject {
public:
    ~CAbstractManualValve() override = 0;
};

inline CAbstractManualValve::~CAbstractManualValve() {}
