#include "portable-core/mx/MxEnabledClass.h"

#include "portable-core/mx/MxEnabledModule.h"
#include "portable-core/runtime/NPLResult.h"
#include "portable-core/runtime/USRRuntime.h"

#include <memory>
#include <string_view>
#include <unordered_set>

MxEnabledClass::MxEnabledClass(const MxString& name, bool flag) : m_name(USRStrdup(name.c_str())), m_flag(flag)
{
    if (m_name == nullptr)
        USRThrowAllocFailure();
}

MxEnabledClass::~MxEnabledClass()
{
    while (MxEnabledMethod* method = m_methods.First()) {
        RemoveMethod(method);
        delete method;
    }
    if (m_module != nullptr)
        m_module->RemoveClass(this);
    USRFree(m_name);
}

bool MxEnabledClass::AddMethod(MxEnabledMethod* method)
{
    if (method == nullptr || method->m_class != nullptr)
        return false;
    if (m_module != nullptr) {
        const char* const* key = method->m_signature.TextSlot();
        if (m_module->m_methodTable.Find(key) != nullptr)
            return false;
        m_module->m_methodTable.Insert(key, method);
    }
    m_methods.Append(method);
    method->m_class = this;
    return true;
}

bool MxEnabledClass::RemoveMethod(MxEnabledMethod* method)
{
    if (method == nullptr || method->m_class != this)
        return false;
    if (m_module != nullptr)
        m_module->m_methodTable.Remove(method->m_signature.TextSlot());
    m_methods.Remove(method);
    method->m_class = nullptr;
    return true;
}

MxEnabledClassSerializer::operator TSerAtom() const
{
    TSerAtom atom(kMxTagEnabledClass);
    atom.AppendChild(TSerAtom::MakeText(m_class->GetName()));
    const uint8_t flag = m_class->GetFlag() ? 1 : 0;
    atom.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kBool, flag));
    for (const MxEnabledMethod* method = m_class->FirstMethod(); method != nullptr; method = MxEnabledClass::NextMethod(method))
        atom.AppendChild(MxEnabledMethodSerializer(method));
    return atom;
}

MxEnabledClassDeserializer::MxEnabledClassDeserializer(const TSerAtomReader& reader) : m_class(nullptr)
{
    auto enabledClass = std::make_unique<MxEnabledClass>(MxString(), false);
    reader.ExpectTag(kMxTagEnabledClass);
    reader.ReadText(enabledClass->m_name);
    enabledClass->m_flag = reader.ReadBool();
    // A class keeps one method per signature: a signature listed twice is a layout error.
    std::unordered_set<std::string_view> signatures;
    while (reader.HasMore()) {
        MxEnabledMethodDeserializer read{TSerAtomReader(reader.NextChild())};
        std::unique_ptr<MxEnabledMethod> method(read.Take());
        if (!signatures.insert(method->GetSignature().Text()).second || !enabledClass->AddMethod(method.get()))
            MxRefuseLayout();
        method.release();
    }
    m_class = enabledClass.release();
}

MxEnabledClassDeserializer::~MxEnabledClassDeserializer() { delete m_class; }

MxEnabledClass* MxEnabledClassDeserializer::Take()
{
    MxEnabledClass* enabledClass = m_class;
    m_class = nullptr;
    return enabledClass;
}
