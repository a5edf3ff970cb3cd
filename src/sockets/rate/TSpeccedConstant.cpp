#include "sockets/rate/TSpeccedConstant.h"

#include "portable-core/appvars/CAppVar.h"
#include "portable-core/runtime/SafeVar.h"

#include <atomic>
#include <mutex>

namespace {

// Names and type texts of the two caches' application variables.
template <class T>
struct ConstantNames;

template <>
struct ConstantNames<TResamplingFilterCoefficients<float, double>> {
    static constexpr const char* kSignature =
        "static const char *TSignatureIDString<TResamplingFilterCoefficients<float>>::Get() "
        "[TYPES = <TResamplingFilterCoefficients<float>>]";
};

template <>
struct ConstantNames<TResamplingFilterCoefficients<double, double>> {
    static constexpr const char* kSignature =
        "static const char *TSignatureIDString<TResamplingFilterCoefficients<double>>::Get() "
        "[TYPES = <TResamplingFilterCoefficients<double>>]";
};

constexpr const char* kLockName = "TSpeccedConstant<CONSTANT>::sLock_apv";
constexpr const char* kTreapName = "TSpeccedConstant<CONSTANT>::sTreap_apv";

// The lock is a mutex (waiting threads sleep while a table is designed), allocated on first use.
void ConstructLock(CAppVarDatum& datum)
{
    datum.value = reinterpret_cast<intptr_t>(new std::mutex);
}

void DestructLock(CAppVarDatum& datum)
{
    delete reinterpret_cast<std::mutex*>(datum.value);
    datum.value = 0;
}

void ConstructTreap(CAppVarDatum& datum)
{
    datum.value = 0;
}

template <class T>
struct Cache {
    using Constant = TSpeccedConstant<T>;
    using Tree = typename Constant::Tree;

    static std::atomic<int32_t> sBuilds;
    static std::atomic<typename Tree::Node*> sKeptRoot;

    static std::mutex& Lock()
    {
        static SafeVarStorage<CAppVar<std::mutex*>> storage;
        auto& entry = StSafeVarManager<CAppVar<std::mutex*>>::Access(storage, kLockName, &ConstructLock,
                                                                     &DestructLock, ConstantNames<T>::kSignature);
        if (!entry.IsAttached()) {
            // Without the process registry this module keeps its own lock.
            static std::mutex own;
            return own;
        }
        return *reinterpret_cast<std::mutex*>(entry.Access().value);
    }

    // Where the tree's root is kept: the shared datum holds the pointer as its integer value.
    static intptr_t& RootSlot()
    {
        static SafeVarStorage<CAppVar<typename Tree::Node*>> storage;
        auto& entry = StSafeVarManager<CAppVar<typename Tree::Node*>>::Access(
            storage, kTreapName, &ConstructTreap, nullptr, ConstantNames<T>::kSignature);
        if (!entry.IsAttached()) {
            static intptr_t own = 0;
            return own;
        }
        return entry.Access().value;
    }
};

template <class T>
std::atomic<int32_t> Cache<T>::sBuilds{0};
template <class T>
std::atomic<typename Cache<T>::Tree::Node*> Cache<T>::sKeptRoot{nullptr};

}  // namespace

template <class T>
CCountedPtr<TSpeccedConstant<T>> TSpeccedConstant<T>::Get(const CResamplingFilterSpec& spec)
{
    std::lock_guard<std::mutex> lock(Cache<T>::Lock());
    intptr_t& slot = Cache<T>::RootSlot();
    auto* root = reinterpret_cast<typename Tree::Node*>(slot);
    if (auto* node = Tree::Find(root, spec))
        return node->value;
    CCountedPtr<TSpeccedConstant> constant(new TSpeccedConstant(spec));
    root = Tree::Insert(root, spec, constant, nullptr, true);
    slot = reinterpret_cast<intptr_t>(root);
    // The shared datum goes when the registry closes at exit; this module keeps the tree
    // reachable until the process ends, as its constants are meant to stay.
    Cache<T>::sKeptRoot.store(root);
    Cache<T>::sBuilds.fetch_add(1);
    return constant;
}

template <class T>
int32_t TSpeccedConstant<T>::BuildCount()
{
    return Cache<T>::sBuilds.load();
}

template class TSpeccedConstant<TResamplingFilterCoefficients<float, double>>;
template class TSpeccedConstant<TResamplingFilterCoefficients<double, double>>;
