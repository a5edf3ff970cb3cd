// A tree of named nodes with one 64-bit value each, carried as nested 'MxDM' atoms (value, name,
// then one 'MxDM' atom per child). A node owns its children and frees them with itself.
//
// Threads: a plain value; one thread uses a tree at a time.
#pragma once

#include "portable-core/mx/TBarebonesList.h"
#include "portable-core/mx/TSerAtom.h"

#include <cstdint>

class MxDerivationTree {
public:
    explicit MxDerivationTree(const char* name = nullptr, int64_t value = 0);
    // Reads a node and all its descendants from an 'MxDM' atom; a malformed atom throws
    // 0x8C010001 through NPLThrow and nothing read so far is kept.
    explicit MxDerivationTree(TSerAtomRef atom);
    // Frees every descendant (without recursion, so depth costs no stack).
    ~MxDerivationTree();
    MxDerivationTree(const MxDerivationTree&) = delete;
    MxDerivationTree& operator=(const MxDerivationTree&) = delete;

    // Takes the child and appends it to the children.
    void AddChild(MxDerivationTree* child);

    const char* Name() const { return m_name; }
    int64_t Value() const { return m_value; }
    MxDerivationTree* Parent() const { return m_parent; }
    MxDerivationTree* FirstChild() const { return m_children.First(); }
    MxDerivationTree* NextSibling() const { return links.next; }
    int32_t ChildCount() const { return m_children.Count(); }

    // The 'MxDM' atom of this node and its descendants, in list order.
    operator TSerAtom() const;

    TBarebonesListNode<MxDerivationTree> links;

private:
    void DeleteChildren();

    MxDerivationTree* m_parent = nullptr;
    TBarebonesList<MxDerivationTree> m_children;
    char* m_name;
    int64_t m_value;
};
