#include "portable-core/mx/MxDerivationTree.h"

#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/runtime/NPLResult.h"
#include "portable-core/runtime/USRRuntime.h"

#include <cstring>

#include <memory>
#include <vector>

namespace {

// Reads a node's own value and name (not its children).
void ReadNode(const TSerAtomReader& reader, int64_t& value, char*& name)
{
    reader.ExpectTag(kMxTagDerivationTree);
    value = reader.ReadInt64();
    reader.ReadText(name);
}

}  // namespace

MxDerivationTree::MxDerivationTree(const char* name, int64_t value) : m_name(USRStrdup(name)), m_value(value)
{
    if (m_name == nullptr)
        USRThrowAllocFailure();
}

MxDerivationTree::MxDerivationTree(TSerAtomRef atom) : m_name(nullptr), m_value(0)
{
    try {
        // Depth-first with an explicit stack: an atom from outside may nest deeply.
        struct Frame {
            MxDerivationTree* node;
            TSerAtomReader reader;
        };
        std::vector<Frame> stack;
        stack.push_back({this, TSerAtomReader(atom)});
        ReadNode(stack.back().reader, m_value, m_name);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (!top.reader.HasMore()) {
                stack.pop_back();
                continue;
            }
            const TSerAtomReader childReader(top.reader.NextChild(kMxTagDerivationTree));
            auto child = std::make_unique<MxDerivationTree>();
            ReadNode(childReader, child->m_value, child->m_name);
            MxDerivationTree* node = child.release();
            top.node->AddChild(node);
            stack.push_back({node, childReader});
        }
    } catch (...) {
        DeleteChildren();
        USRFree(m_name);
        throw;
    }
}

MxDerivationTree::~MxDerivationTree()
{
    DeleteChildren();
    USRFree(m_name);
}

void MxDerivationTree::DeleteChildren()
{
    // Each child hands its own children up before it goes, so every deletion is of a leaf.
    while (MxDerivationTree* child = m_children.First()) {
        m_children.Remove(child);
        while (MxDerivationTree* grandchild = child->m_children.First()) {
            child->m_children.Remove(grandchild);
            AddChild(grandchild);
        }
        delete child;
    }
}

void MxDerivationTree::AddChild(MxDerivationTree* child)
{
    child->m_parent = this;
    m_children.Append(child);
}

MxDerivationTree::operator TSerAtom() const
{
    // The descendants are written flat into one buffer, each node's header patched with its
    // length once its children are in: nesting costs no copies and no recursion.
    std::vector<uint8_t> payload;
    auto append = [&payload](const TSerAtom& atom) {
        payload.insert(payload.end(), atom.Data(), atom.Data() + atom.Size());
    };
    auto writeOwn = [&append](const MxDerivationTree* node) {
        append(TSerAtom::MakeDatum(CSerDatumType::kInt64, node->m_value));
        append(TSerAtom::MakeText(node->m_name));
    };
    struct Frame {
        const MxDerivationTree* next;  // the next child to write
        size_t header;                 // where this node's header starts in payload
    };
    writeOwn(this);
    std::vector<Frame> stack;
    stack.push_back({FirstChild(), 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (const MxDerivationTree* child = top.next) {
            top.next = child->NextSibling();
            const size_t header = payload.size();
            const CSerAtomLayout layout{kMxTagDerivationTree, 0};
            payload.insert(payload.end(), reinterpret_cast<const uint8_t*>(&layout),
                           reinterpret_cast<const uint8_t*>(&layout) + sizeof layout);
            writeOwn(child);
            stack.push_back({child->FirstChild(), header});
            continue;
        }
        if (stack.size() > 1) {
            const uint64_t length = payload.size() - top.header - CSerAtomLayout::kHeaderSize;
            if (length > CSerAtomLayout::kMaxAtomSize)
                NPLThrow(kSerErrTooLarge);
            const uint32_t length32 = static_cast<uint32_t>(length);
            std::memcpy(payload.data() + top.header + 4, &length32, sizeof length32);
        }
        stack.pop_back();
    }
    if (payload.size() > CSerAtomLayout::kMaxAtomSize - CSerAtomLayout::kHeaderSize)
        NPLThrow(kSerErrTooLarge);
    TSerAtom atom(kMxTagDerivationTree);
    atom.AppendBytes(payload.data(), static_cast<uint32_t>(payload.size()));
    return atom;
}
