#include "portable-core/appvars/CModuleVar.h"

#include "portable-core/buffers/CMemoryBufferBlock.h"

CModuleVarBase::CModuleVarBase(const char* name, Initialiser initialiser, bool throwFlag, const char* type)
    : m_entry(name, &CModuleVarBase::ConstructListHead, nullptr, type)
{
    m_node.module = GetLocalModuleID();
    m_node.throwFlag = throwFlag;
    m_datum = m_entry.IsAttached() ? &m_entry.Access() : &m_ownHead;
    if (initialiser != nullptr) {
        CAppVarDatum value;
        initialiser(value);
        m_node.value = value.value;
    }
    intptr_t head = Head().load();
    do {
        m_node.next = reinterpret_cast<CModuleVarEntry*>(head);
    } while (!Head().compare_exchange_weak(head, reinterpret_cast<intptr_t>(&m_node)));
}

namespace {

// Links are read atomically: another module may swing one while this one walks the list.
CModuleVarEntry* NextOf(CModuleVarEntry* node) { return std::atomic_ref<CModuleVarEntry*>(node->next).load(); }

// A link of the list: the head in the datum or a node's next field.
struct ListLink {
    intptr_t* head = nullptr;
    CModuleVarEntry** next = nullptr;

    CModuleVarEntry* Load() const
    {
        return head != nullptr ? reinterpret_cast<CModuleVarEntry*>(std::atomic_ref<intptr_t>(*head).load())
                               : std::atomic_ref<CModuleVarEntry*>(*next).load();
    }
    bool Swap(CModuleVarEntry* expected, CModuleVarEntry* desired) const
    {
        if (head != nullptr) {
            intptr_t old = reinterpret_cast<intptr_t>(expected);
            return std::atomic_ref<intptr_t>(*head).compare_exchange_strong(old, reinterpret_cast<intptr_t>(desired));
        }
        return std::atomic_ref<CModuleVarEntry*>(*next).compare_exchange_strong(expected, desired);
    }
};

}  // namespace

CModuleVarBase::~CModuleVarBase()
{
    if (AppVarAreDestructorsDeactivated())
        return;
    // Unlink: find the link that points at our node and swing it past. A failed swap restarts
    // from the head; a full pass that does not find the node ends the search.
    for (;;) {
        ListLink link{&m_datum->value, nullptr};
        CModuleVarEntry* current = link.Load();
        bool retry = false;
        while (current != nullptr) {
            if (current == &m_node) {
                retry = !link.Swap(current, NextOf(&m_node));
                break;
            }
            link = ListLink{nullptr, &current->next};
            current = link.Load();
        }
        if (!retry)
            break;
    }
    m_entry.Detach();
}

bool CModuleVarBase::IsLinked() const
{
    for (auto* node = reinterpret_cast<CModuleVarEntry*>(std::atomic_ref<intptr_t>(m_datum->value).load());
         node != nullptr; node = NextOf(node)) {
        if (node == &m_node)
            return true;
    }
    return false;
}

intptr_t& CModuleVarBase::AccessModuleVar(const CAppVarModuleID& module, bool throwFlag)
{
    for (auto* node = reinterpret_cast<CModuleVarEntry*>(Head().load()); node != nullptr; node = NextOf(node)) {
        if (node->module == module)
            return node->value;
    }
    if (throwFlag)
        NPLThrow(-1);
    return m_node.value;
}

void CModuleVarBase::ConstructListHead(CAppVarDatum& datum)
{
    SafeVarCreateSpec<intptr_t> spec;
    spec.placement = &datum.value;
    SafeVarCreate(spec, intptr_t{0});
}

template class CrossModuleDynCast<CMemoryBufferBlock>;
