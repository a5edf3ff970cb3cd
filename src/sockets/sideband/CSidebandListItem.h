// A node of a CSidebandList: the element, the next node (owned) and the previous one.
//
// Threads: belongs to one list.
#pragma once

#include "sockets/sideband/CSidebandElement.h"

class CSidebandListItem : public virtual CCountedObject {
public:
    explicit CSidebandListItem(const CSidebandElement& element) : element(element) {}
    ~CSidebandListItem() override = default;

    CSidebandElement element;
    CCountedPtr<CSidebandListItem> next;
    CSidebandListItem* previous = nullptr;
};
