// Loads the VST3 bundle as a VST3 host does on Linux: ModuleEntry, then the plug-in factory.

#include "portable-core/tests/SourceTree.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace
{
TEST(Vst3BundleTest, FactoryDescribesTheEffect)
{
    // RTLD_NOW resolves every function when loading, so a missing symbol fails here with a message
    // from dlerror and not at some later call.
    void* library = dlopen(PathFromProgram(LOOPKEEP_VST3_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(library, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<bool (*)()>(dlsym(library, "ModuleExit"));
    auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()>(dlsym(library, "GetPluginFactory"));
    ASSERT_TRUE(moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr);
    // The module is initialised with its own library handle before the factory is asked for.
    ASSERT_TRUE(moduleEntry(library));

    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    Steinberg::PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), Steinberg::kResultOk);
    EXPECT_STREQ(info.vendor, "Norvane");

    bool effectFound = false;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo classInfo{};
        ASSERT_EQ(factory->getClassInfo(i, &classInfo), Steinberg::kResultOk);
        // A factory may list other classes beside the effect, such as an edit controller, so the
        // name is checked only for this category.
        if (std::string(classInfo.category) == "Audio Module Class") // kVstAudioEffectClass
        {
            EXPECT_STREQ(classInfo.name, "Norvane Sample Recorder");
            effectFound = true;
        }
    }
    EXPECT_TRUE(effectFound);
    // The order matters: the factory's code lives in the library, so its reference is released
    // before ModuleExit, and the library is closed last.
    factory->release();
    EXPECT_TRUE(moduleExit());
    dlclose(library);
}
} // namespace
