// A pass-through sound socket that meters every sample passing it: it is also the meter set
// (one CAmplitudeMeter per channel), filled by its forward peek. Float, int16 and swapped int16
// streams are metered as they are; any other sample type is converted to float between the
// socket and its target. The owner reads and resets the meters; the socket never does.
//
// Instances: over CSoundForwardPullSocket and CSoundForwardPushSocket.
//
// Threads: the peek runs on the thread that drives the chain; an owner reading the meters on
// another thread must order that itself.
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

#include "sockets/mixdown/CAmplitudeMeterSet.h"

template <class Base>
class TAmplitudeMeasuringSocket : public Base, public CAmplitudeMeterSet {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TAmplitudeMeasuringSocket"; }
    };

    // Throws 0x80004003 for a null target, 0x8C000004 when channels x blockFrames is below 8 or
    // not a multiple of 8. Called on any thread.
    TAmplitudeMeasuringSocket(const TSocketTemplateTarget<Base>& target, int blockFrames);
    ~TAmplitudeMeasuringSocket() override;

    // Meters the frames of the batch, then completes it as the default peek does.
    Int64 ForwardPeek(const CSocketWriteRequest& request) override;

    // True for float, int16 and swapped int16.
    static bool NativelyHandledSampleType(const CSampleType& type);
    // traits with float in place of a type that is not handled natively.
    static CSoundTraits GetAdjustedTraits(const CSoundTraits& traits);
};
