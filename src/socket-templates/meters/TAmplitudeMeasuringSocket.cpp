/*
 * Puts a float converter over the target when its sample type cannot be metered directly, then
 * feeds the passing batches to the meter set. The converter and the meters' traits are chosen by
 * the same type test, so the meters expect the format that the socket's buffers carry.
 */
#include "socket-templates/meters/TAmplitudeMeasuringSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/sound/CSoundConverterInputSocket.h"
#include "sockets/sound/CSoundConverterOutputSocket.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/sound/CSoundForwardPushSocket.h"

#include <type_traits>

namespace {

constexpr Int64 kConversionChunkFrames = 4096;
constexpr int32_t kInt16 = 2;
constexpr int32_t kFloat32 = 6;
constexpr int32_t kInt16Swapped = 14;

bool IsNative(int32_t id)
{
    return id == kFloat32 || id == kInt16 || id == kInt16Swapped;
}

// The target itself when its type is metered natively, else a float converter over it.
template <class Target>
CCountedPtr<Target> MeteredTarget(const CCountedPtr<Target>& target)
{
    // This runs while Base is being initialised, so a null target throws before the constructor
    // dereferences it for the meters' traits.
    if (!target)
        NPLThrow(kNPLResultInvalidPointer);
    if (IsNative(target->GetSampleType().GetId()))
        return target;
    if constexpr (std::is_same_v<Target, CSoundPullSocket>)
        return new CSoundConverterInputSocket(target, CSampleType(kFloat32), nullptr, kConversionChunkFrames);
    else
        return new CSoundConverterOutputSocket(target, CSampleType(kFloat32), nullptr, kConversionChunkFrames);
}

}  // namespace

template <class Base>
TAmplitudeMeasuringSocket<Base>::TAmplitudeMeasuringSocket(const TSocketTemplateTarget<Base>& target, int blockFrames)
    : Base(MeteredTarget(target)),
      CAmplitudeMeterSet(GetAdjustedTraits(static_cast<const CSoundTraits&>(*target)), blockFrames)
{
    // The product is formed in 64 bits so that a large blockFrames cannot overflow it. 2 channels
    // x 4 frames = 8 passes; 1 x 12 is rejected because 12 is not a multiple of 8.
    const int64_t product = int64_t{CAmplitudeMeterSet::GetChannels()} * blockFrames;
    if (blockFrames < 1 || product < 8 || product % 8 != 0)
        NPLThrow(kSocketParameterError);
}

template <class Base>
TAmplitudeMeasuringSocket<Base>::~TAmplitudeMeasuringSocket() = default;

template <class Base>
Int64 TAmplitudeMeasuringSocket<Base>::ForwardPeek(const CSocketWriteRequest& request)
{
    // The whole requested count is metered before the batch is completed, whatever result the
    // completion then returns.
    Accumulate(CFrameConstPointer(request.buffer), request.requested);
    return CDataSocket::ForwardPeek(request);
}

template <class Base>
bool TAmplitudeMeasuringSocket<Base>::NativelyHandledSampleType(const CSampleType& type)
{
    return IsNative(type.GetId());
}

template <class Base>
CSoundTraits TAmplitudeMeasuringSocket<Base>::GetAdjustedTraits(const CSoundTraits& traits)
{
    CSoundTraits adjusted(traits);
    // Must agree with MeteredTarget: both replace a type that is not native by float, and changing
    // only one would make the meters misread the samples.
    if (!NativelyHandledSampleType(traits.GetSampleType()))
        adjusted.CSoundTraits::SetSampleType(CSampleType(kFloat32));
    return adjusted;
}

template class TAmplitudeMeasuringSocket<CSoundForwardPullSocket>;
template class TAmplitudeMeasuringSocket<CSoundForwardPushSocket>;
