#include "portable-core/mx/MxModuleSpec.h"

#include "portable-core/runtime/USRRuntime.h"

#include <memory>

void MxWriteModuleSpec(TSerAtom& atom, const MxModuleSpec& spec)
{
    TSerAtom specAtom(kMxTagModuleSpec);
    specAtom.AppendChild(MxSerializeUID(spec.GetUID()));
    specAtom.AppendChild(TSerAtom::MakeText(spec.GetName()));
    TSerAtom names(kMxTagList);
    for (int32_t i = 0; i < spec.GetAPICount(); ++i)
        names.AppendChild(TSerAtom::MakeText(spec.GetAPIName(i)));
    specAtom.AppendChild(names);
    atom.AppendChild(specAtom);
}

MxModuleSpec MxReadModuleSpec(const TSerAtomReader& reader)
{
    reader.ExpectTag(kMxTagModuleSpec);
    MxModuleSpec spec;
    spec.SetUID(reader.ReadUID());
    char* text = nullptr;
    try {
        reader.ReadText(text);
        spec.SetName(text);
        const TSerAtomReader names = reader.ReadNested(kMxTagList);
        while (names.HasMore()) {
            names.ReadText(text);
            spec.AddAPIName(text);
        }
    } catch (...) {
        USRFree(text);
        throw;
    }
    USRFree(text);
    return spec;
}

void MxWriteModuleEntry(TSerAtom& atom, const MxModuleEntry& entry)
{
    TSerAtom entryAtom(kMxTagModuleEntry);
    MxWriteModuleSpec(entryAtom, entry);
    entryAtom.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, entry.distance));
    atom.AppendChild(entryAtom);
}

MxModuleEntry* MxReadModuleEntry(const TSerAtomReader& reader)
{
    reader.ExpectTag(kMxTagModuleEntry);
    auto entry = std::make_unique<MxModuleEntry>(MxReadModuleSpec(reader.ReadNested(kMxTagModuleSpec)), 0);
    entry->distance = reader.ReadInt32();
    return entry.release();
}

TSerAtom MxWriteModuleList(const MxModuleList& list)
{
    TSerAtom atom(kMxTagList);
    for (const MxModuleEntry* entry = list.First(); entry != nullptr; entry = MxModuleList::Next(entry))
        MxWriteModuleEntry(atom, *entry);
    return atom;
}

void MxReadModuleList(const TSerAtomReader& reader, MxModuleList& list)
{
    reader.ExpectTag(kMxTagList);
    MxModuleList read;
    try {
        // A child that does not fit reads as no atom, which the entry's reader refuses.
        while (reader.HasMore())
            read.Append(MxReadModuleEntry(TSerAtomReader(reader.NextChild())));
    } catch (...) {
        MxClearModuleList(read);
        throw;
    }
    while (MxModuleEntry* entry = read.First()) {
        read.Remove(entry);
        list.Append(entry);
    }
}

void MxClearModuleList(MxModuleList& list) { list.DeleteAll(); }
