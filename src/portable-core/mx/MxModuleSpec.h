// A module's identity (UID, name, the names of the APIs it offers), the distance tuple a module
// list holds it in, and their atom forms ('MdSc', 'MmEn').
//
// Threads: plain values; a module list belongs to one thread at a time.
#pragma once

#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxUID.h"
#include "portable-core/mx/TBarebonesList.h"
#include "portable-core/runtime/USRRuntime.h"

#include <vector>

class MxModuleSpec {
public:
    MxModuleSpec() = default;
    MxModuleSpec(const MxUID& uid, const char* name) : m_uid(uid), m_name(name) {}

    const MxUID& GetUID() const { return m_uid; }
    void SetUID(const MxUID& uid) { m_uid = uid; }
    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name = MxString(name); }
    // API names in the order added.
    void AddAPIName(const char* name) { m_apiNames.emplace_back(name); }
    bool HasAPIName(const char* name) const
    {
        for (const MxString& api : m_apiNames)
            if (USRStrcmp(api.c_str(), name) == 0)
                return true;
        return false;
    }
    int32_t GetAPICount() const { return static_cast<int32_t>(m_apiNames.size()); }
    const char* GetAPIName(int32_t index) const { return m_apiNames[static_cast<size_t>(index)].c_str(); }

private:
    MxUID m_uid{};
    MxString m_name;
    std::vector<MxString> m_apiNames;
};

// A T plus the distance to the module it names (0: the module itself; more with every transport
// crossed) and the links of its list. kTag is the tuple's atom tag.
template <typename T, int kTag>
struct MxDistanceTuple : T {
    MxDistanceTuple() = default;
    MxDistanceTuple(const T& value, int32_t distanceTo) : T(value), distance(distanceTo) {}

    int32_t distance = 0;
    TBarebonesListNode<MxDistanceTuple> links;
};

constexpr int kMxModuleEntryTag = 1299006830;  // 'MmEn'
using MxModuleEntry = MxDistanceTuple<MxModuleSpec, kMxModuleEntryTag>;
using MxModuleList = TBarebonesList<MxModuleEntry, CBarebonesFakeLocker>;

// Appends the 'MdSc' atom of spec to atom.
void MxWriteModuleSpec(TSerAtom& atom, const MxModuleSpec& spec);
// Reads a 'MdSc' atom; a missing or wrong child throws 0x8C010001 through NPLThrow.
MxModuleSpec MxReadModuleSpec(const TSerAtomReader& reader);
// Appends the 'MmEn' atom of an entry to atom.
void MxWriteModuleEntry(TSerAtom& atom, const MxModuleEntry& entry);
// Reads a 'MmEn' atom: the module spec, then the type-8 distance datum.
MxModuleEntry* MxReadModuleEntry(const TSerAtomReader& reader);
// An 'mxSL' atom with the 'MmEn' atom of every entry, in list order.
TSerAtom MxWriteModuleList(const MxModuleList& list);
// Appends the entries of an 'mxSL' atom to list; on a failure the entries read so far are
// removed again and the failure is thrown.
void MxReadModuleList(const TSerAtomReader& reader, MxModuleList& list);
// Deletes every entry and leaves the list empty.
void MxClearModuleList(MxModuleList& list);
