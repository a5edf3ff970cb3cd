/*
 * Checks the registry of enabled classes and methods, and its form as atoms. A module finds
 * classes by name and methods by signature, and these lookups have to agree with the lists of
 * classes and methods after every addition, refusal and removal. Ownership follows membership:
 * what a module or class accepts belongs to it, and what it refuses or releases belongs to the
 * caller. The later tests write modules, classes and methods to atoms, read them back, and check
 * that malformed atoms end in a layout error.
 */
#include "portable-core/mx/MxEnabledModule.h"
#include "portable-core/tests/ThrownCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using ThrownCode::CodeOf;

MxSignature Sig(const char* text) { return MxSignature(kMxSigMethod, text, false); }

TEST(MxEnabledModule, FindOrCreateMethod)
{
    MxEnabledModule module;
    // One call creates both objects: the text before the colon, "Mixer", names the class, and the
    // flag goes to that new class.
    MxEnabledMethod* run = module.FindOrCreateMethod(Sig("Mixer::Run"), true);
    ASSERT_NE(run, nullptr);
    MxEnabledClass* mixer = module.FindClass(MxString("Mixer"));
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(run->GetClass(), mixer);
    EXPECT_TRUE(mixer->GetFlag());
    EXPECT_EQ(mixer->GetModule(), &module);

    // Again: the same method, nothing new.
    EXPECT_EQ(module.FindOrCreateMethod(Sig("Mixer::Run"), false), run);
    // The counts show that the repeated call, although given a different flag, added neither a
    // class nor a method.
    EXPECT_EQ(module.ClassCount(), 1);
    EXPECT_EQ(mixer->MethodCount(), 1);
    // A second method of the same class, found through a copy of the signature at another address.
    MxEnabledMethod* stop = module.FindOrCreateMethod(Sig("Mixer::Stop"), false);
    EXPECT_EQ(stop->GetClass(), mixer);
    const MxSignature copy(Sig("Mixer::Stop"));
    EXPECT_EQ(module.FindMethod(copy), stop);

    // Without a colon the whole text names the class.
    MxEnabledMethod* bare = module.FindOrCreateMethod(Sig("plain"), false);
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->GetClass()->GetName(), "plain");
    EXPECT_EQ(module.FindClass(MxString("plain")), bare->GetClass());
    EXPECT_EQ(module.ClassCount(), 2);
    // FindMethod only looks: the class Mixer exists, but the missing method is not created.
    EXPECT_EQ(module.FindMethod(Sig("Mixer::Absent")), nullptr);
}

TEST(MxEnabledModule, FindOrCreateClassKeepsTheFirstFlag)
{
    MxEnabledModule module;
    MxEnabledClass* first = module.FindOrCreateClass(MxString("Cls"), true);
    EXPECT_EQ(module.FindOrCreateClass(MxString("Cls"), false), first);
    // The flag counts only when the class is created; the false passed by the second call is
    // ignored.
    EXPECT_TRUE(first->GetFlag());
    // The const reference selects the const overload of FindClass.
    const MxEnabledModule& constModule = module;
    EXPECT_EQ(constModule.FindClass(MxString("Cls")), first);
    EXPECT_EQ(constModule.FindClass(MxString("Other")), nullptr);
}

TEST(MxEnabledModule, AddClassRefusalsChangeNothing)
{
    MxEnabledModule module;
    module.FindOrCreateMethod(Sig("Taken::Run"), false);

    // A class holding a signature the module has already.
    auto clashing = std::make_unique<MxEnabledClass>(MxString("Clash"), false);
    // A class outside any module accepts this signature, because it has no module table to clash
    // with. The conflict appears only when the class is added to the module.
    ASSERT_TRUE(clashing->AddMethod(new MxEnabledMethod(Sig("Taken::Run"))));
    clashing->AddMethod(new MxEnabledMethod(Sig("Clash::Own")));
    // Passes get() rather than release(): the call is refused, so the unique_ptr must keep
    // ownership.
    EXPECT_FALSE(module.AddClass(clashing.get()));
    EXPECT_EQ(clashing->GetModule(), nullptr);
    EXPECT_EQ(module.FindClass(MxString("Clash")), nullptr);
    // Clash::Own does not conflict by itself. Finding it here would mean that a refused class had
    // left part of its methods in the table.
    EXPECT_EQ(module.FindMethod(Sig("Clash::Own")), nullptr);
    EXPECT_EQ(module.ClassCount(), 1);

    // A class listing one signature twice.
    auto twice = std::make_unique<MxEnabledClass>(MxString("Twice"), false);
    twice->AddMethod(new MxEnabledMethod(Sig("Twice::Run")));
    // Without a module the class itself does not check for repeated signatures, so the duplicate
    // is left for AddClass to detect.
    twice->AddMethod(new MxEnabledMethod(Sig("Twice::Run")));
    EXPECT_FALSE(module.AddClass(twice.get()));

    // A class already in a module, and a name already taken.
    MxEnabledModule other;
    MxEnabledClass* owned = other.FindOrCreateClass(MxString("Owned"), false);
    EXPECT_FALSE(module.AddClass(owned));
    // The refusal must not disturb the module that already owns the class.
    EXPECT_EQ(owned->GetModule(), &other);
    auto sameName = std::make_unique<MxEnabledClass>(MxString("Taken"), false);
    EXPECT_FALSE(module.AddClass(sameName.get()));

    // A method already in a class, and one whose signature the module holds.
    MxEnabledClass* taken = module.FindClass(MxString("Taken"));
    EXPECT_FALSE(taken->AddMethod(taken->FirstMethod()));
    // This method lives on the stack, which is possible only because the class refuses it; an
    // accepted method would belong to the class.
    MxEnabledMethod duplicate(Sig("Taken::Run"));
    EXPECT_FALSE(taken->AddMethod(&duplicate));
    EXPECT_EQ(duplicate.GetClass(), nullptr);
    EXPECT_EQ(taken->MethodCount(), 1);
}

TEST(MxEnabledModule, RemoveClassKeepsItsMethods)
{
    MxEnabledModule module;
    MxEnabledMethod* run = module.FindOrCreateMethod(Sig("Cls::Run"), false);
    MxEnabledClass* cls = run->GetClass();
    MxEnabledModule other;
    // Only the module that holds a class can remove it.
    EXPECT_FALSE(other.RemoveClass(cls));

    ASSERT_TRUE(module.RemoveClass(cls));
    // After the removal the module no longer owns the class, so the test takes it over, together
    // with the methods still inside it.
    std::unique_ptr<MxEnabledClass> removed(cls);
    EXPECT_EQ(cls->GetModule(), nullptr);
    EXPECT_EQ(cls->FirstMethod(), run);
    EXPECT_EQ(run->GetClass(), cls);
    // The methods stay in the class but leave the module's table, so lookups by signature fail
    // while the class is detached.
    EXPECT_EQ(module.FindMethod(Sig("Cls::Run")), nullptr);
    EXPECT_EQ(module.FindClass(MxString("Cls")), nullptr);
    EXPECT_EQ(module.ClassCount(), 0);
    EXPECT_FALSE(module.RemoveClass(cls));

    // It can join a module again; then removing one method takes it out of the table.
    ASSERT_TRUE(other.AddClass(removed.release()));
    EXPECT_EQ(other.FindMethod(Sig("Cls::Run")), run);
    ASSERT_TRUE(cls->RemoveMethod(run));
    // A removed method belongs to the caller in the same way as a removed class.
    std::unique_ptr<MxEnabledMethod> loose(run);
    EXPECT_EQ(other.FindMethod(Sig("Cls::Run")), nullptr);
    EXPECT_FALSE(cls->RemoveMethod(run));
}

TEST(MxEnabledModule, MethodAtomForAbcIs28Bytes)
{
    const MxEnabledMethod method(Sig("abc"));
    const TSerAtom atom = MxEnabledMethodSerializer(&method);
    // The size adds up from the inside: "abc" with its terminator takes 4 bytes and its header 8,
    // giving the signature's payload of 12. With the signature's own header that is 20, the
    // method's payload, and the method's header makes 28.
    ASSERT_EQ(atom.Size(), 28u);
    const uint32_t expected[] = {0x6D78454D, 20, 0x6D785367, 12, 0x44000030, 4};
    EXPECT_EQ(std::memcmp(atom.Data(), expected, sizeof expected), 0);
    // Comparing 4 bytes includes the terminator.
    EXPECT_EQ(std::memcmp(atom.Data() + 24, "abc", 4), 0);

    MxEnabledMethodDeserializer read{TSerAtomReader(atom.Ref())};
    std::unique_ptr<MxEnabledMethod> taken(read.Take());
    EXPECT_STREQ(taken->GetSignature().Text(), "abc");
    // Take hands the object over once; afterwards the deserializer has nothing left to give or to
    // delete.
    EXPECT_EQ(read.Take(), nullptr);
}

TEST(MxEnabledModule, ModuleRoundTrip)
{
    MxEnabledModule module;
    module.SetName("Engine");
    module.FindOrCreateMethod(Sig("Mixer::Run"), true);
    module.FindOrCreateMethod(Sig("Mixer::Stop"), true);
    // A class without methods has to survive the trip too, as it has no signature from which it
    // could be recreated.
    module.FindOrCreateClass(MxString("Empty"), false);
    module.FindOrCreateMethod(Sig("Router::Route"), false);

    const TSerAtom atom = MxEnabledModuleSerializer(&module);
    MxEnabledModuleDeserializer read{TSerAtomReader(atom.Ref())};
    std::unique_ptr<MxEnabledModule> copy(read.Take());
    EXPECT_STREQ(copy->GetName(), "Engine");
    const MxEnabledClass* a = module.FirstClass();
    const MxEnabledClass* b = copy->FirstClass();
    int classes = 0;
    // Walks both lists in step, so the order of the classes is compared as well as their contents.
    for (; a != nullptr && b != nullptr; a = MxEnabledModule::NextClass(a), b = MxEnabledModule::NextClass(b), ++classes) {
        EXPECT_STREQ(a->GetName(), b->GetName());
        EXPECT_EQ(a->GetFlag(), b->GetFlag());
        ASSERT_EQ(a->MethodCount(), b->MethodCount());
        // Testing m alone is enough, because the assertion above has already ended the test if the
        // method counts differ.
        for (const MxEnabledMethod *m = a->FirstMethod(), *n = b->FirstMethod(); m != nullptr;
             m = MxEnabledClass::NextMethod(m), n = MxEnabledClass::NextMethod(n)) {
            EXPECT_STREQ(m->GetSignature().Text(), n->GetSignature().Text());
            // Looks for the same pointer, which shows that reading also filled the copy's
            // signature table and not only its lists.
            EXPECT_EQ(copy->FindMethod(n->GetSignature()), n);
        }
    }
    EXPECT_EQ(classes, 3);
    // The loop stops at the end of the shorter list; both pointers being null proves that the
    // lists were equally long.
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

// Builds an 'mxEC' atom from its parts.
TSerAtom ClassAtom(const char* name, const TSerAtom& flag, const std::vector<const char*>& signatures)
{
    TSerAtom atom(kMxTagEnabledClass);
    atom.AppendChild(TSerAtom::MakeText(name));
    // The flag comes in as a finished atom so that a caller can supply one of the wrong size.
    atom.AppendChild(flag);
    for (const char* text : signatures) {
        const MxEnabledMethod method(Sig(text));
        atom.AppendChild(MxEnabledMethodSerializer(&method));
    }
    return atom;
}

TEST(MxEnabledModule, MalformedAtomsAreRefused)
{
    const TSerAtom goodFlag = TSerAtom::MakeDatum(CSerDatumType::kBool, uint8_t{1});
    // Same type and same value as the good flag, but two bytes long instead of one.
    const TSerAtom longFlag = TSerAtom::MakeDatum(CSerDatumType::kBool, uint16_t{1});
    // The well-formed atom gives 0, meaning nothing was thrown, so the errors below come from the
    // part that was altered.
    EXPECT_EQ(CodeOf([&] { MxEnabledClassDeserializer{TSerAtomReader(ClassAtom("C", goodFlag, {"C::a", "C::b"}).Ref())}; }), 0);
    EXPECT_EQ(CodeOf([&] { MxEnabledClassDeserializer{TSerAtomReader(ClassAtom("C", longFlag, {}).Ref())}; }), kSerErrLayout);
    // A signature listed twice.
    EXPECT_EQ(CodeOf([&] { MxEnabledClassDeserializer{TSerAtomReader(ClassAtom("C", goodFlag, {"C::a", "C::a"}).Ref())}; }),
              kSerErrLayout);
    // A method child that is not 'mxEM'.
    TSerAtom foreign = ClassAtom("C", goodFlag, {"C::a"});
    TSerAtom signature(kMxTagSignature);
    signature.AppendChild(TSerAtom::MakeText("C::b"));
    foreign.AppendChild(signature);
    EXPECT_EQ(CodeOf([&] { MxEnabledClassDeserializer{TSerAtomReader(foreign.Ref())}; }), kSerErrLayout);

    // Two classes of one name, and two classes sharing a signature, in one module.
    for (const auto& pair : {std::pair{"A", "A"}, std::pair{"A", "B"}}) {
        TSerAtom module(kMxTagEnabledModule);
        module.AppendChild(TSerAtom::MakeText("M"));
        module.AppendChild(ClassAtom(pair.first, goodFlag, {"X::shared"}));
        // The signature repeats in both rounds; the name repeats only in the first, so the second
        // round tests the shared signature alone.
        module.AppendChild(ClassAtom(pair.second, goodFlag, {"X::shared"}));
        EXPECT_EQ(CodeOf([&] { MxEnabledModuleDeserializer{TSerAtomReader(module.Ref())}; }), kSerErrLayout);
    }
    TSerAtom wrongModuleTag(kMxTagEnabledClass);
    // The child is a proper module name, which leaves the outer tag as the reason for the refusal.
    wrongModuleTag.AppendChild(TSerAtom::MakeText("M"));
    EXPECT_EQ(CodeOf([&] { MxEnabledModuleDeserializer{TSerAtomReader(wrongModuleTag.Ref())}; }), kSerErrLayout);
}

}  // namespace
