/*
 * Carries messages between this module and a peer, and keeps the transport's state in one atomic
 * number: negative while offline or changing, otherwise the count of engagements. Startup and
 * DispatchMessage are the two sides of a handshake that swaps module lists and then brings both
 * ends online. Queries leave through MakeQuery, which also serves what the peer asks meanwhile;
 * incoming requests pass through ProcessMessage to DispatchMessage, and from there to a local
 * function or on to another transport.
 */
#include "portable-core/mx/MxTransport.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxExceptionRegistrar.h"
#include "portable-core/mx/MxLocalImplementations.h"
#include "portable-core/mx/MxModule.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/mx/TSerAtom.h"
#include "portable-core/mx/TSerAtomReader.h"
#include "portable-core/runtime/USRRuntime.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>

NPL_DBG_MODULE("Mx");

namespace {

constexpr int32_t kProtocolVersion = 1;
constexpr int32_t kHighestVersion = 65536;

std::atomic<MxTransport::SleepFunction> sSleep{nullptr};

void Sleep(int64_t nanoseconds)
{
    // The acquire load pairs with the release store in SetSleepForTesting. While no function is
    // set, the wait is MxBusyWaitSleep.
    if (MxTransport::SleepFunction sleep = sSleep.load(std::memory_order_acquire))
        sleep(nanoseconds);
    else
        MxBusyWaitSleep(nanoseconds);
}

TSerAtom Int32Datum(int32_t value) { return TSerAtom::MakeDatum(CSerDatumType::kInt32, value); }

TSerAtom ErrorReply(int32_t code)
{
    TSerAtom reply(kMxTagErrorReply);
    reply.AppendChild(Int32Datum(code));
    return reply;
}

bool SameThread(pthread_t a, pthread_t b) { return pthread_equal(a, b) != 0; }

}  // namespace

MxTransport::MxTransport(bool direct, pthread_t boundThread) : m_boundThread(boundThread), m_direct(direct) {}

MxTransport::~MxTransport() { BringOffline(0); }

void MxTransport::Destruct()
{
    // Taken offline while the whole object still exists, with no limit on the wait for engagements
    // to end. The destructor's own call then finds the state offline and returns at once.
    BringOffline(0);
    delete this;
}

void MxTransport::SetSleepForTesting(SleepFunction sleep) { sSleep.store(sleep, std::memory_order_release); }

bool MxTransport::IsBoundElsewhere() const
{
    // A zero handle means the transport is bound to no thread and may be used from each of them.
    return m_boundThread != pthread_t{} && !SameThread(m_boundThread, MxGetCurrentThreadRef());
}

// These three take no lock: both attempts report the stored flag, and Unarbitrate has nothing to
// undo.
bool MxTransport::TryArbitrate() { return m_arbitrationFlag; }
bool MxTransport::Arbitrate() { return m_arbitrationFlag; }
void MxTransport::Unarbitrate() {}

bool MxTransport::SetLocalModules(const MxModuleList& list)
{
    int32_t expected = kStateOffline;
    // Moving from offline to changing gives this call sole use of the lists. In every other state
    // it fails and the old list stays.
    if (!m_state.compare_exchange_strong(expected, kStateChanging, std::memory_order_acq_rel))
        return false;
    m_local.clear();
    for (const MxModuleEntry* entry = list.First(); entry != nullptr; entry = MxModuleList::Next(entry))
        m_local.emplace_back(MxModule::FindOrCreateModule(static_cast<const MxModuleSpec&>(*entry)), entry->distance);
    m_state.store(kStateOffline, std::memory_order_release);
    return true;
}

bool MxTransport::SetRemoteModules(const MxModuleList& list, int32_t distanceOffset)
{
    int32_t expected = kStateOffline;
    if (!m_state.compare_exchange_strong(expected, kStateChanging, std::memory_order_acq_rel))
        return false;
    {
        // The state keeps other writers out, but GetRemoteModules and DebugDump read this list in
        // any state, so the change needs the mutex as well.
        const StMxMutexLock lock(m_remoteMutex);
        m_remote.clear();
        // The offset adds the cost of this link: a module the peer lists at distance 0 is stored
        // at 1 when the offset is 1.
        for (const MxModuleEntry* entry = list.First(); entry != nullptr; entry = MxModuleList::Next(entry))
            m_remote.emplace_back(MxModule::FindOrCreateModule(static_cast<const MxModuleSpec&>(*entry)),
                                  distanceOffset + entry->distance);
    }
    m_state.store(kStateOffline, std::memory_order_release);
    return true;
}

bool MxTransport::BringOnline()
{
    int32_t expected = kStateOffline;
    if (!m_state.compare_exchange_strong(expected, kStateChanging, std::memory_order_acq_rel))
        return false;
    // The remote list changes only in SetRemoteModules, which needs the state this call holds,
    // so it is read without its lock: a module's lock is never taken inside the list's.
    for (const auto& [module, distance] : m_remote)
        module->AddTransport(this, distance);
    // Stored last: until then Engage refuses, even for a caller that already finds the transport
    // in a module's list.
    m_state.store(0, std::memory_order_release);
    return true;
}

bool MxTransport::BringOffline(int64_t timeoutNanoseconds)
{
    int32_t state = State();
    // Already offline counts as success; a change under way in another call does not, and is not
    // waited for.
    if (state < 0)
        return state == kStateOffline;
    int32_t expected = 0;
    // Only 0 can be exchanged, so the loop lasts until no engagement is left. A failed exchange
    // puts the current state in expected: negative means another call took over, positive means
    // still engaged, and expected goes back to 0 for the next try.
    while (!m_state.compare_exchange_strong(expected, kStateChanging, std::memory_order_acq_rel)) {
        if (expected < 0)
            return false;
        expected = 0;
        // A time-out of 0 or less waits without limit. With a limit of two and a half poll
        // intervals the sleeps are one, one and a half, followed by a last try.
        if (timeoutNanoseconds > 0) {
            // Never sleeps past the limit: the last step is what remains of it.
            if (timeoutNanoseconds <= kOfflinePollNanoseconds) {
                Sleep(timeoutNanoseconds);
                timeoutNanoseconds = 0;
                if (m_state.compare_exchange_strong(expected, kStateChanging, std::memory_order_acq_rel))
                    break;
                return false;
            }
            Sleep(kOfflinePollNanoseconds);
            timeoutNanoseconds -= kOfflinePollNanoseconds;
        } else {
            Sleep(kOfflinePollNanoseconds);
        }
    }
    // As in BringOnline: the list cannot change while this call holds the state.
    for (const auto& [module, distance] : m_remote)
        module->RemoveTransport(this, distance);
    // Offline is published only after each module has dropped this transport, so the lists cannot
    // be replaced while the removal still walks them.
    m_state.store(kStateOffline, std::memory_order_release);
    return true;
}

bool MxTransport::Engage()
{
    if (IsBoundElsewhere() || State() < 0)
        return false;
    // The state may have turned negative since the check above, so the sum decides: 0 becomes 1
    // and succeeds, while a sum of 0 or less is taken back. Each success needs one Disengage, or
    // BringOffline keeps waiting.
    if (m_state.fetch_add(1, std::memory_order_acq_rel) + 1 > 0)
        return true;
    m_state.fetch_sub(1, std::memory_order_acq_rel);
    return false;
}

void MxTransport::Disengage() { m_state.fetch_sub(1, std::memory_order_acq_rel); }

MxModule* MxTransport::FindLocalModule(const MxUID& uid) const
{
    // The caller must hold an engagement. A count above 0 keeps the state from changing, and so
    // keeps the local list still without a lock; online but unengaged also finds nothing.
    if (State() <= 0)
        return nullptr;
    for (const auto& [module, distance] : m_local) {
        if (module->GetUID() == uid)
            return module;
    }
    return nullptr;
}

void MxTransport::GetRemoteModules(MxModuleList& list) const
{
    const StMxMutexLock lock(m_remoteMutex);
    // Each entry is allocated here and passes to the list; whoever owns the list clears it, as
    // LocalModuleListAtom does with MxClearModuleList.
    for (const auto& [module, distance] : m_remote)
        list.Append(new MxModuleEntry(module->GetSpec(), distance));
}

void MxTransport::DefaultModuleList(MxModuleList& list)
{
    // The default list is this module alone, at distance 0.
    list.Append(new MxModuleEntry(MxModule::FindOrCreateModule(*MxComputeLocalModuleRef())->GetSpec(), 0));
}

TSerAtom MxTransport::LocalModuleListAtom() const
{
    MxModuleList list;
    for (const auto& [module, distance] : m_local)
        list.Append(new MxModuleEntry(module->GetSpec(), distance));
    TSerAtom atom = MxWriteModuleList(list);
    MxClearModuleList(list);
    return atom;
}

int32_t MxTransport::SendMessage(TSerAtom& answer, const TSerAtomRef& message)
{
    // A failure to deliver comes back as it is, before the answer is looked at.
    if (const int32_t result = ForwardMessage(answer, message))
        return result;
    // No answer at all is a success here; callers that need one check for it themselves.
    if (answer.Data() == nullptr)
        return 0;
    const TSerAtomRef reply = answer.Ref();
    if (reply.Tag() == kMxTagErrorReply) {
        // The peer's code; an error reply without one (or carrying 0) must not pass for success.
        const TSerAtomRef code = TSerAtomReader(reply).NextChild();
        int32_t value = 0;
        if (code.IsNull() || code.Tag() != CSerDatumType::Tag(CSerDatumType::kInt32) || code.Length() != sizeof value)
            return kSerErrLayout;
        std::memcpy(&value, code.Payload(), sizeof value);
        return value != 0 ? value : kSerErrLayout;
    }
    if (reply.Tag() == kMxTagExceptionReply)
        return MxExceptionRegistrar::ThrowReply(reply);
    return 0;
}

int32_t MxTransport::MakeQuery(TSerAtom& answer, const TSerAtomRef& message, uint32_t expectedTag)
{
    if (const int32_t result = SendMessage(answer, message))
        return result;
    // While serving a call, the peer may send a lookup request in place of its reply. The lookup's
    // result then goes out as the next message, and the answer to that may be the awaited call
    // reply or yet another request.
    while (answer.Tag() != expectedTag) {
        // The peer asks something while it serves our request: answer it, then wait again.
        TSerAtom response;
        // The response has its own atom because the request being served still lies in answer.
        ProcessMessage(response, answer.Ref());
        TSerAtom next;
        if (const int32_t result = SendMessage(next, response.Ref())) {
            // The last answer is handed over on failure too, so the caller can see what came with
            // the error.
            answer = std::move(next);
            return result;
        }
        answer = std::move(next);
        if (answer.Data() == nullptr)
            return kMxErrTransportState;
    }
    return 0;
}

int32_t MxTransport::ProcessMessage(TSerAtom& answer, const TSerAtomRef& message)
{
    try {
        // Failures travel inside the answer, so the result is 0 in each case. An error reply or
        // exception reply replaces whatever the dispatch had already built, such as a call reply
        // that was only begun.
        if (const int32_t result = DispatchMessage(answer, message))
            answer = ErrorReply(result);
    } catch (...) {
        answer = MxExceptionRegistrar::ExceptionReplyOfCurrentException();
    }
    return 0;
}

int32_t MxTransport::Startup(int32_t distanceOffset)
{
    // DispatchMessage reads these children in the order they are appended: version, offset, list.
    // The local list must be set beforehand, since it is sent as it stands.
    TSerAtom request(kMxTagHandshakeRequest);
    request.AppendChild(Int32Datum(kProtocolVersion));
    request.AppendChild(Int32Datum(distanceOffset));
    request.AppendChild(LocalModuleListAtom());
    TSerAtom answer;
    if (const int32_t result = SendMessage(answer, request.Ref()))
        return result;
    const TSerAtomReader reader(answer.Ref());
    reader.ExpectTag(kMxTagHandshakeReply);
    const int32_t version = reader.ReadInt32();
    // Versions 1 to 65536 are accepted: 0 gives the low code and 65537 the high one. The codes
    // differ from those of the answering side, which tells the two directions apart.
    if (version < 1)
        return kMxErrHandshakeReplyVersionLow;
    if (version > kHighestVersion)
        return kMxErrHandshakeReplyVersionHigh;
    MxModuleList remote;
    MxReadModuleList(reader.ReadNested(kMxTagList), remote);
    const bool set = SetRemoteModules(remote, distanceOffset);
    // Cleared before the result is tested, so both ways out release the entries.
    MxClearModuleList(remote);
    if (!set)
        return kMxErrTransportState;

    // Sent only once the remote modules are stored. The peer goes online as it answers this, and
    // this side follows after the reply.
    const TSerAtom begin(kMxTagBeginRequest);
    TSerAtom beginAnswer;
    if (const int32_t result = SendMessage(beginAnswer, begin.Ref()))
        return result;
    TSerAtomReader(beginAnswer.Ref()).ExpectTag(kMxTagBeginReply);
    return BringOnline() ? 0 : kMxErrTransportState;
}

int32_t MxTransport::DispatchMessage(TSerAtom& answer, const TSerAtomRef& request)
{
    if (request.IsNull())
        return kMxErrUnknownMessage;
    const TSerAtomReader reader(request);
    switch (request.Tag()) {
    case kMxTagHandshakeRequest: {
        // The version is read first, so a refused one leaves the offset and list unread and the
        // stored modules unchanged.
        const int32_t version = reader.ReadInt32();
        if (version < 1)
            return kMxErrHandshakeVersionLow;
        if (version > kHighestVersion)
            return kMxErrHandshakeVersionHigh;
        const int32_t offset = reader.ReadInt32();
        MxModuleList remote;
        MxReadModuleList(reader.ReadNested(kMxTagList), remote);
        const bool set = SetRemoteModules(remote, offset);
        MxClearModuleList(remote);
        if (!set)
            return kMxErrTransportState;
        TSerAtom reply(kMxTagHandshakeReply);
        // The reply states this side's own version, whatever version the request carried.
        reply.AppendChild(Int32Datum(kProtocolVersion));
        reply.AppendChild(LocalModuleListAtom());
        answer = std::move(reply);
        return 0;
    }
    case kMxTagBeginRequest:
        if (!BringOnline())
            return kMxErrTransportState;
        answer = TSerAtom(kMxTagBeginReply);
        return 0;
    case kMxTagLookupRequest:
    case kMxTagCallRequest: {
        // Lookups and calls both begin with the UID of the module they are for. The local path
        // goes on with the reader, now past the UID; the routed path forwards the whole request
        // untouched.
        const MxUID target = reader.ReadUID();
        if (target == *MxComputeLocalModuleRef())
            return DispatchLocal(answer, request, reader);
        return DispatchRouted(answer, request, target,
                              request.Tag() == kMxTagLookupRequest ? kMxTagLookupReply : kMxTagCallReply);
    }
    default:
        return kMxErrUnknownMessage;
    }
}

int32_t MxTransport::DispatchLocal(TSerAtom& answer, const TSerAtomRef& request, const TSerAtomReader& reader)
{
    if (request.Tag() == kMxTagLookupRequest) {
        char* text = nullptr;
        reader.ReadText(text);
        MxLocalImplementations::LocalFunction local = nullptr;
        MxLocalImplementations::RemoteFunction remote = nullptr;
        const bool found = MxLocalImplementations::Lookup(text, local, remote);
        // The text was allocated by ReadText and is needed only for the lookup, so it is freed
        // before the result is tested.
        USRFree(text);
        if (!found)
            return kMxErrNotFound;
        TSerAtom reply(kMxTagLookupReply);
        // The UID comes first, then the local and the remote function as 64-bit numbers. The
        // caller sends the remote one back as the target of a later call request.
        reply.AppendChild(MxSerializeUID(*MxComputeLocalModuleRef()));
        reply.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt64, reinterpret_cast<int64_t>(local)));
        reply.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt64, reinterpret_cast<int64_t>(remote)));
        answer = std::move(reply);
        return 0;
    }
    const int64_t address = reader.ReadInt64();
    // Set up before the call because the package points at this atom as the function's output.
    answer = TSerAtom(kMxTagCallReply);
    // Only a registered remote function may be called: the address comes from the peer.
    const auto function = reinterpret_cast<MxLocalImplementations::RemoteFunction>(address);
    if (MxLocalImplementations::ReverseRemoteLookup(function).empty())
        return kMxErrUnregisteredCall;
    // The reader now stands past the UID and the address, at the arguments. A result other than 0
    // from the function becomes an error reply in ProcessMessage.
    MxPackage package{reader, &answer};
    return function(package);
}

int32_t MxTransport::DispatchRouted(TSerAtom& answer, const TSerAtomRef& request, const MxUID& target, uint32_t replyTag)
{
    if (IsBoundElsewhere() || State() < 0)
        return kMxErrNotRoutable;
    // The transport engages itself first, because FindLocalModule finds nothing at a count of 0
    // and the local list must stay still while it is searched.
    if (m_state.fetch_add(1, std::memory_order_acq_rel) + 1 <= 0) {
        Disengage();
        return kMxErrNotRoutable;
    }
    // Gives the engagement back on each way out from here, including an exception from the
    // forwarded query.
    struct Release {
        MxTransport* transport;
        ~Release() { transport->Disengage(); }
    } const release{this};
    MxModule* module = FindLocalModule(target);
    if (module == nullptr)
        return kMxErrNotRoutable;
    MxTransport* next = module->EngageBestTransport();
    if (next == nullptr)
        return kMxErrNoTransport;
    // EngageBestTransport returns the next transport already engaged, so this guard ends
    // arbitration and then the engagement. Declared after the first guard, it is destroyed before
    // it: the next hop is released while this transport is still held.
    struct ReleaseNext {
        MxTransport* transport;
        ~ReleaseNext()
        {
            transport->Unarbitrate();
            transport->Disengage();
        }
    } const releaseNext{next};
    // The query waits for the reply tag that fits the request, so the answer can go back to the
    // first caller as it is.
    return next->MakeQuery(answer, request, replyTag);
}

void MxTransport::DebugDump(int32_t) const
{
    const auto format = [](const std::vector<std::pair<MxModule*, int32_t>>& entries) {
        std::string text;
        char buffer[512];
        for (const auto& [module, distance] : entries) {
            const MxUID& uid = module->GetUID();
            // An entry reads 1-2-"Mixer"-D:0, and one too long for the buffer is cut.
            snprintf(buffer, sizeof buffer, "%s%lld-%lld-\"%s\"-D:%d", text.empty() ? "" : ", ",
                     static_cast<long long>(uid.first), static_cast<long long>(uid.second), module->GetName(), distance);
            text += buffer;
            // The text is limited to 2047 characters, and the entries after that point are left
            // out.
            if (text.size() >= 2047) {
                text.resize(2047);
                break;
            }
        }
        return text;
    };
    NPL_DBG("transport %p local: %s\n", static_cast<const void*>(this), format(m_local).c_str());
    // Taken only for the remote list, the one this mutex guards.
    const StMxMutexLock lock(m_remoteMutex);
    NPL_DBG("transport %p remote: %s\n", static_cast<const void*>(this), format(m_remote).c_str());
}
