// A node of a CSidebandList: the element, the next node (owned) and the previous one. Nodes
// come from recycled blocks, so steady reads that insert side bands allocate nothing.
//
// Threads: belongs to one list.
#pragma once

#include "portable-core/objects/NplRecycledMemory.h"
#include "sockets/sideband/CSidebandElement.h"

class CSidebandListItem : public virtual CCountedObject {
public:
    explicit CSidebandListItem(const CSidebandElement& element) : element(element) {}
    ~CSidebandListItem() override = default;
    NPL_RECYCLED_ALLOCATION

    CSidebandElement element;
    CCountedPtr<CSidebandListItem> next;
    CSidebandListItem* previous = nullptr;
};
