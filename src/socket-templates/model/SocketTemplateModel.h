// What the socket templates share. Every template takes one of the six forwarding sockets as
// its Base and derives from it: an instance is a socket of the base's kind that wraps a target
// of that kind (its constructor's first argument) and either replaces the base's DoRead or
// DoWrite (the adapters) or watches the transfers through the forward hooks (the meters).
//
// The templates' member definitions live in their .cpp files, which instantiate each template
// over the bases it is made for; other code includes only the lean template headers and the
// headers of the bases it uses.
//
// Adapters never hand the caller's request to their target: they read through child requests
// (no throw bits, no parent), fold each outcome into the caller's request with SetResult and
// finish with the caller's Emit.
//
// Threads: a socket chain is driven by one thread at a time; no template takes a lock.
#pragma once

#include "sockets/core/Int64.h"

#include "portable-core/objects/CCountedPtr.h"

class CDataPullSocket;
class CDataPushSocket;
class CDataPumpSocket;
class CSoundPullSocket;
class CSoundPushSocket;
class CSoundPumpSocket;
class CDataForwardPullSocket;
class CDataForwardPushSocket;
class CDataForwardPumpSocket;
class CSoundForwardPullSocket;
class CSoundForwardPushSocket;
class CSoundForwardPumpSocket;
class CSocketRequest;
class CSocketReadRequest;
class CSocketWriteRequest;

// Target is the kind of socket a template over Base wraps; Push is the push socket of the same
// family (data or sound), which the diverter writes to.
template <class Base>
struct TSocketTemplateBase;

template <>
struct TSocketTemplateBase<CDataForwardPullSocket> {
    using Target = CDataPullSocket;
    using Push = CDataPushSocket;
};
template <>
struct TSocketTemplateBase<CDataForwardPushSocket> {
    using Target = CDataPushSocket;
    using Push = CDataPushSocket;
};
template <>
struct TSocketTemplateBase<CDataForwardPumpSocket> {
    using Target = CDataPumpSocket;
    using Push = CDataPushSocket;
};
template <>
struct TSocketTemplateBase<CSoundForwardPullSocket> {
    using Target = CSoundPullSocket;
    using Push = CSoundPushSocket;
};
template <>
struct TSocketTemplateBase<CSoundForwardPushSocket> {
    using Target = CSoundPushSocket;
    using Push = CSoundPushSocket;
};
template <>
struct TSocketTemplateBase<CSoundForwardPumpSocket> {
    using Target = CSoundPumpSocket;
    using Push = CSoundPushSocket;
};

template <class Base>
using TSocketTemplateTarget = CCountedPtr<typename TSocketTemplateBase<Base>::Target>;
