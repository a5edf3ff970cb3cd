/*
 * Calls the start-up initialisation again and checks that the chain of unit records keeps its
 * length and its "Mx" record. It also tries to register a second thrower for the generic exception
 * tag, then turns a caught exception into a reply and throws it back to see which thrower answers.
 */
#include "portable-core/mx/MxExceptionRegistrar.h"
#include "portable-core/mx/MxGenericException.h"
#include "portable-core/mx/MxStaticInits.h"
#include "portable-core/runtime/SafeVar.h"

#include <gtest/gtest.h>

namespace {

int CountUnits()
{
    int count = 0;
    for (const SafeVarUnitRecord* unit = SafeVarUnitRecord::First(); unit != nullptr; unit = unit->Next())
        ++count;
    return count;
}

void OtherThrower(const TSerAtomRef&) { throw 5; }

TEST(MxStaticInits, AfterLoadChangesNothing)
{
    const SafeVarUnitRecord* unit = SafeVarUnitRecord::Find("Mx");
    ASSERT_NE(unit, nullptr);  // made at load
    const int units = CountUnits();
    Mx_StaticInits();
    Mx_StaticInits();
    EXPECT_EQ(SafeVarUnitRecord::Find("Mx"), unit);
    EXPECT_EQ(CountUnits(), units);
}

TEST(MxStaticInits, GenericThrowerIsRegisteredOnceAndKept)
{
    // Had this registration taken effect, ThrowReply would throw the int 5, which the typed
    // handler below does not catch.
    MxExceptionRegistrar::RegisterThrower(kMxTagGenericException, &OtherThrower);
    TSerAtom reply;
    try {
        throw MxGenericException(7, "MxError");
    } catch (...) {
        reply = MxExceptionRegistrar::ExceptionReplyOfCurrentException();
    }
    try {
        MxExceptionRegistrar::ThrowReply(reply.Ref());
        ADD_FAILURE() << "nothing thrown";
    } catch (const MxGenericException& e) {
        EXPECT_EQ(e.GetCode(), 7);
        EXPECT_STREQ(e.what(), "MxError");
    }
}

}  // namespace
