/*
 * Maps a checkpoint code to its name by using the code as an index, so the order of the table is
 * the numbering.
 */
#include "sockets/tags/CTSLatencyTraits.h"

const char* CTSLatencyTraits::GetName(CheckpointCode code)
{
    static const char* const kNames[] = {
        "None",           "SampleTaken",     "TagCreated",       "EncodingQueued",     "EncodingComplete",
        "Serialized",     "Deserialized",    "Deencapsulated",   "Prepared",           "DisplayOrderSet",
        "FrameDataCreated", "ShouldDrop",    "DecodingComplete", "ConversionComplete", "Emitted",
        "Filled",         "LiveReturned",    "ForwarderQueued",  "ForwarderDelivered", "ForwarderAccepted",
    };
    // As unsigned, -1 becomes 4294967295, so one comparison rejects negative codes too.
    const auto index = static_cast<uint32_t>(code);
    return index < sizeof(kNames) / sizeof(kNames[0]) ? kNames[index] : "<Unknown>";
}
