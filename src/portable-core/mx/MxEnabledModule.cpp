#include "portable-core/mx/MxEnabledModule.h"

#include "portable-core/runtime/USRRuntime.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>

namespace {

constexpr int32_t kInitialTableCount = 64;

// The local enabled module: created once, on the first registration, and never destroyed.
std::atomic<MxEnabledModule*> sLocalModule{nullptr};
// Serialises the registration tasks, and with them the creation of the local module.
std::mutex sRegistrationMutex;

MxEnabledModule& LocalModuleLocked()
{
    MxEnabledModule* module = sLocalModule.load(std::memory_order_acquire);
    if (module == nullptr) {
        module = new MxEnabledModule();
        sLocalModule.store(module, std::memory_order_release);
    }
    return *module;
}

}  // namespace

MxEnabledModule::MxEnabledModule()
    : m_name(USRStrdup("")), m_classTable(kInitialTableCount), m_methodTable(kInitialTableCount)
{
    if (m_name == nullptr)
        USRThrowAllocFailure();
}

MxEnabledModule::~MxEnabledModule()
{
    while (MxEnabledClass* enabledClass = m_classes.First()) {
        RemoveClass(enabledClass);
        delete enabledClass;
    }
    USRFree(m_name);
}

void MxEnabledModule::SetName(const char* name)
{
    char* copy = USRStrdup(name);
    if (copy == nullptr)
        USRThrowAllocFailure();
    USRFree(m_name);
    m_name = copy;
}

MxEnabledClass* MxEnabledModule::FindClass(const MxString& name)
{
    const char* text = name.c_str();
    return m_classTable.Find(&text);
}

const MxEnabledClass* MxEnabledModule::FindClass(const MxString& name) const
{
    const char* text = name.c_str();
    return m_classTable.Find(&text);
}

MxEnabledClass* MxEnabledModule::FindOrCreateClass(const MxString& name, bool flag)
{
    if (MxEnabledClass* found = FindClass(name))
        return found;
    auto created = std::make_unique<MxEnabledClass>(name, flag);
    if (!AddClass(created.get()))
        return nullptr;
    return created.release();
}

bool MxEnabledModule::AddClass(MxEnabledClass* enabledClass)
{
    if (enabledClass == nullptr || enabledClass->m_module != nullptr)
        return false;
    if (m_classTable.Find(&enabledClass->m_name) != nullptr)
        return false;
    std::unordered_set<std::string_view> signatures;
    for (MxEnabledMethod* method = enabledClass->FirstMethod(); method != nullptr; method = MxEnabledClass::NextMethod(method)) {
        if (m_methodTable.Find(method->GetSignature().TextSlot()) != nullptr)
            return false;
        if (!signatures.insert(method->GetSignature().Text()).second)
            return false;
    }
    m_classTable.Insert(&enabledClass->m_name, enabledClass);
    m_classes.Append(enabledClass);
    enabledClass->m_module = this;
    for (MxEnabledMethod* method = enabledClass->FirstMethod(); method != nullptr; method = MxEnabledClass::NextMethod(method))
        m_methodTable.Insert(method->GetSignature().TextSlot(), method);
    return true;
}

bool MxEnabledModule::RemoveClass(MxEnabledClass* enabledClass)
{
    if (enabledClass == nullptr || enabledClass->m_module != this)
        return false;
    m_classTable.Remove(&enabledClass->m_name);
    m_classes.Remove(enabledClass);
    enabledClass->m_module = nullptr;
    for (MxEnabledMethod* method = enabledClass->FirstMethod(); method != nullptr; method = MxEnabledClass::NextMethod(method))
        m_methodTable.Remove(method->GetSignature().TextSlot());
    return true;
}

MxEnabledMethod* MxEnabledModule::FindMethod(const MxSignature& signature) const
{
    const char* text = signature.Text();
    return m_methodTable.Find(&text);
}

MxEnabledMethod* MxEnabledModule::FindOrCreateMethod(const MxSignature& signature, bool flag)
{
    if (MxEnabledMethod* found = FindMethod(signature))
        return found;
    const char* text = signature.Text();
    const char* colon = std::strchr(text, ':');
    const MxString className(text, colon != nullptr ? static_cast<int32_t>(colon - text) : -1);
    MxEnabledClass* enabledClass = FindOrCreateClass(className, flag);
    if (enabledClass == nullptr)
        return nullptr;
    auto method = std::make_unique<MxEnabledMethod>(signature);
    if (!enabledClass->AddMethod(method.get()))
        return nullptr;
    return method.release();
}

MxEnabledModuleSerializer::operator TSerAtom() const
{
    TSerAtom atom(kMxTagEnabledModule);
    atom.AppendChild(TSerAtom::MakeText(m_module->GetName()));
    for (const MxEnabledClass* enabledClass = m_module->FirstClass(); enabledClass != nullptr;
         enabledClass = MxEnabledModule::NextClass(enabledClass))
        atom.AppendChild(MxEnabledClassSerializer(enabledClass));
    return atom;
}

MxEnabledModuleDeserializer::MxEnabledModuleDeserializer(const TSerAtomReader& reader) : m_module(nullptr)
{
    auto module = std::make_unique<MxEnabledModule>();
    reader.ExpectTag(kMxTagEnabledModule);
    reader.ReadText(module->m_name);
    while (reader.HasMore()) {
        MxEnabledClassDeserializer read{TSerAtomReader(reader.NextChild())};
        std::unique_ptr<MxEnabledClass> enabledClass(read.Take());
        if (!module->AddClass(enabledClass.get()))
            MxRefuseLayout();
        enabledClass.release();
    }
    m_module = module.release();
}

MxEnabledModuleDeserializer::~MxEnabledModuleDeserializer() { delete m_module; }

MxEnabledModule* MxEnabledModuleDeserializer::Take()
{
    MxEnabledModule* module = m_module;
    m_module = nullptr;
    return module;
}

MxEnabledModule* GetLocalMxEnabledModule() { return sLocalModule.load(std::memory_order_acquire); }

void MxPerformAdditionalClassRegistrationTasks(const char* className, bool flag)
{
    const std::lock_guard<std::mutex> lock(sRegistrationMutex);
    LocalModuleLocked().FindOrCreateClass(MxString(className), flag);
}

void MxPerformAdditionalMethodRegistrationTasks(const MxSignature& signature, bool flag)
{
    const std::lock_guard<std::mutex> lock(sRegistrationMutex);
    LocalModuleLocked().FindOrCreateMethod(signature, flag);
}
