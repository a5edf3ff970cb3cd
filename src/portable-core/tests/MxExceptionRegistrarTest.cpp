/*
 * Checks how exceptions travel between caller and callee as atoms. The callee's side turns the
 * current exception into an 'Rexc' reply, and the caller's side finds the thrower registered for
 * the inner atom's tag and throws again. Where throwing is impossible or the reply is malformed,
 * the registrar returns an error code instead, so callers have to look at the result as well as
 * catch. Registered throwers stay in place for the whole process, which is why the registration
 * test uses a tag of its own.
 */
#include "portable-core/mx/MxExceptionRegistrar.h"
#include "portable-core/mx/MxGenericException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

struct Caught {
    int32_t code = 0;
    std::string message;
    int32_t returned = 0;  // what ThrowReply returned when it did not throw
};

// Carries what the callee throws through an 'Rexc' reply and throws it again on the caller side.
template <typename Throw>
Caught Cross(const Throw& calleeThrows)
{
    // Declared outside the try block so that the reply outlives the handler that fills it.
    TSerAtom reply;
    try {
        calleeThrows();
    } catch (...) {
        // Has to run inside the handler, because only there is a current exception to convert.
        reply = MxExceptionRegistrar::ExceptionReplyOfCurrentException();
    }
    Caught caught;
    try {
        caught.returned = MxExceptionRegistrar::ThrowReply(reply.Ref());
    } catch (const MxGenericException& exception) {
        caught.code = exception.GetCode();
        caught.message = exception.what();
    }
    return caught;
}

TEST(MxExceptionRegistrar, ExceptionsCrossAsTheirKind)
{
    const Caught generic = Cross([] { throw MxGenericException(7, "x"); });
    EXPECT_EQ(generic.code, 7);
    EXPECT_EQ(generic.message, "x");
    // A standard exception keeps its text but arrives as an MxGenericException with code -2;
    // anything else becomes code -1 with no text.
    const Caught standard = Cross([] { throw std::runtime_error("disk on fire"); });
    EXPECT_EQ(standard.code, -2);
    EXPECT_EQ(standard.message, "disk on fire");
    const Caught other = Cross([] { throw 42; });
    EXPECT_EQ(other.code, -1);
    EXPECT_EQ(other.message, "");
}

TEST(MxExceptionRegistrar, UnknownTagAndRegistration)
{
    TSerAtom unknown(MxFourCC("Ezzz"));
    unknown.AppendChild(TSerAtom::MakeText("whatever"));
    try {
        MxExceptionRegistrar::ThrowAny(false, unknown.Ref());
        FAIL() << "ThrowAny returned";
    } catch (const MxGenericException& exception) {
        EXPECT_EQ(exception.GetCode(), -1);
        EXPECT_STREQ(exception.what(), "unregistered exception type");
    }
    try {
        // A null atom has no tag to look up and ends like an unknown one, with an exception of
        // code -1.
        MxExceptionRegistrar::ThrowAny(false, TSerAtomRef());
        FAIL() << "ThrowAny returned";
    } catch (const MxGenericException& exception) {
        EXPECT_EQ(exception.GetCode(), -1);
    }

    // The first thrower of a tag wins, also for the built-in 'Egnx'.
    static int sCalls = 0;
    struct First {
        // The comma expression counts the call before throwing. A local struct cannot use
        // automatic variables of the enclosing function, so the counter is static.
        [[noreturn]] static void Throw(const TSerAtomRef&) { ++sCalls, throw 1; }
    };
    struct Second {
        [[noreturn]] static void Throw(const TSerAtomRef&) { throw 2; }
    };
    MxExceptionRegistrar::RegisterThrower(MxFourCC("Eone"), &First::Throw);
    MxExceptionRegistrar::RegisterThrower(MxFourCC("Eone"), &Second::Throw);
    MxExceptionRegistrar::RegisterThrower(kMxTagGenericException, &Second::Throw);
    const TSerAtom one(MxFourCC("Eone"));
    EXPECT_THROW(MxExceptionRegistrar::ThrowAny(true, one.Ref()), int);
    // Both throwers throw an int, so only the counter shows that the first one ran.
    EXPECT_EQ(sCalls, 1);
    // If the second thrower had replaced the built-in one, an int would escape the handler below
    // and fail the test.
    const TSerAtom egnx = MxGenericException(7, "MxError");
    try {
        MxExceptionRegistrar::ThrowAny(false, egnx.Ref());
    } catch (const MxGenericException& exception) {
        EXPECT_EQ(exception.GetCode(), 7);
        EXPECT_STREQ(exception.what(), "MxError");
    }
}

// Calls the registrar from a destructor while an exception unwinds.
struct CallsWhileUnwinding {
    const TSerAtomRef atom;
    // References, because the results are read after this object has been destroyed.
    int32_t& anyResult;
    int32_t& replyResult;
    const TSerAtomRef reply;
    // A destructor is noexcept by default, so an exception leaving it would end the program. Both
    // calls therefore have to return their error.
    ~CallsWhileUnwinding()
    {
        anyResult = MxExceptionRegistrar::ThrowAny(false, atom);
        replyResult = MxExceptionRegistrar::ThrowReply(reply);
    }
};

TEST(MxExceptionRegistrar, DuringUnwindingTheFailureIsReturned)
{
    const TSerAtom atom = MxGenericException(7, "x");
    TSerAtom reply(kMxTagExceptionReply);
    reply.AppendChild(atom);
    int32_t anyResult = 0;
    int32_t replyResult = 0;
    try {
        const CallsWhileUnwinding calls{atom.Ref(), anyResult, replyResult, reply.Ref()};
        // Leaving the block by an exception runs the destructor above while that exception is
        // still in flight.
        throw 5;
    } catch (int) {
    }
    EXPECT_EQ(anyResult, kMxErrExceptionWhileUnwinding);
    EXPECT_EQ(replyResult, kMxErrExceptionWhileUnwinding);
    EXPECT_NE(anyResult, 0);
}

TEST(MxExceptionRegistrar, MalformedRepliesAreErrors)
{
    TSerAtom empty(kMxTagExceptionReply);
    TSerAtom tagZero(kMxTagExceptionReply);
    // A complete 8-byte header, but with tag 0 and no payload.
    const uint32_t header[2] = {0, 0};
    tagZero.AppendBytes(header, sizeof header);
    TSerAtom notFitting(kMxTagExceptionReply);
    // The header announces 100 bytes of payload and none follow.
    const uint32_t tooLong[2] = {kMxTagGenericException, 100};
    notFitting.AppendBytes(tooLong, sizeof tooLong);
    TSerAtom shortPayload(kMxTagExceptionReply);
    // Three bytes are too few for the 8-byte header of an inner atom.
    shortPayload.AppendBytes("abc", 3);
    for (const TSerAtom* reply : {&empty, &tagZero, &notFitting, &shortPayload})
        EXPECT_EQ(MxExceptionRegistrar::ThrowReply(reply->Ref()), kSerErrLayout);
    EXPECT_EQ(MxExceptionRegistrar::ThrowReply(TSerAtomRef()), kSerErrLayout);
}

TEST(MxExceptionRegistrar, ExtractSpecCopiesTheWholeAtom)
{
    const TSerAtom atom = MxGenericException(3, "abc");
    MxExternalAtomSpec spec;
    MxExceptionRegistrar::ExtractSpec(spec, atom.Ref());
    ASSERT_NE(spec.block, nullptr);
    // The size covers the header as well as the payload, so the block is a complete atom.
    EXPECT_EQ(spec.size, static_cast<int32_t>(atom.Size()));
    EXPECT_EQ(std::memcmp(spec.block, atom.Data(), atom.Size()), 0);
    spec.free(spec.cookie, spec.block);

    MxExternalAtomSpec none;
    MxExceptionRegistrar::ExtractSpec(none, TSerAtomRef());
    EXPECT_EQ(none.block, nullptr);
    EXPECT_EQ(none.size, 0);
    // Even without a block the spec gets its release function.
    EXPECT_NE(none.free, nullptr);
}

}  // namespace
