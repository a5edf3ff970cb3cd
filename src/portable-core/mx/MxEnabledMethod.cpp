#include "portable-core/mx/MxEnabledMethod.h"

#include "portable-core/mx/MxEnabledClass.h"

#include <memory>

MxEnabledMethod::MxEnabledMethod(const MxSignature& signature) : m_signature(signature) {}

MxEnabledMethod::~MxEnabledMethod()
{
    if (m_class != nullptr)
        m_class->RemoveMethod(this);
}

MxEnabledMethodSerializer::operator TSerAtom() const
{
    TSerAtom atom(kMxTagEnabledMethod);
    atom.AppendChild(MxSignatureSerializer(m_method->GetSignature()));
    return atom;
}

MxEnabledMethodDeserializer::MxEnabledMethodDeserializer(const TSerAtomReader& reader) : m_method(nullptr)
{
    reader.ExpectTag(kMxTagEnabledMethod);
    auto method = std::make_unique<MxEnabledMethod>(MxSignature());
    method->m_signature = std::move(MxSignatureDeserializer(reader.ReadNested(kMxTagSignature)).Get());
    m_method = method.release();
}

MxEnabledMethodDeserializer::~MxEnabledMethodDeserializer() { delete m_method; }

MxEnabledMethod* MxEnabledMethodDeserializer::Take()
{
    MxEnabledMethod* method = m_method;
    m_method = nullptr;
    return method;
}
