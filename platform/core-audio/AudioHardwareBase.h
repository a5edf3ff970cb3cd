/*
 * Defines the plain C vocabulary for addressing audio objects: numeric ids, the three-part
 * property address, status codes and four-character selectors. A caller names an object by id and
 * a property by selector, scope and element, and gets an OSStatus back, with zero for success.
 * AudioServerPlugIn.h builds its driver table on these types, and AudioSystem.cpp switches on the
 * selectors to answer a request. The values cross module boundaries, so changing a number or a
 * struct's layout breaks a module built with the old one.
 */
#pragma once
// Audio objects, property addresses, selectors and status codes shared by the application side
// of the audio stand-in and the audio-server plug-in interface.

#include "core-audio/CoreAudioTypes.h"

extern "C" {

// Devices, streams, boxes and controls share this one id type, so the compiler does not catch a
// stream id passed where a device id is meant. AudioSystem.cpp finds out at run time, when no
// device has that id.
typedef UInt32 AudioObjectID;
typedef UInt32 AudioClassID;
typedef UInt32 AudioObjectPropertySelector;
typedef UInt32 AudioObjectPropertyScope;
typedef UInt32 AudioObjectPropertyElement;

// Two addresses name the same property when all three parts agree. A listener may put the wildcard
// values below in place of a part; matches() in AudioSystem.cpp compares part by part.
struct AudioObjectPropertyAddress {
    AudioObjectPropertySelector mSelector;
    AudioObjectPropertyScope mScope;
    AudioObjectPropertyElement mElement;
};

typedef AudioObjectID AudioDeviceID;
typedef AudioObjectID AudioStreamID;

// Zero is kept for "no object" and doubles as the not-found result of lookups. Id 1 is the system
// object for applications, while in calls into a driver 1 is the driver's own plug-in object, so
// an id has meaning only together with the side it is passed to.
enum : AudioObjectID { kAudioObjectUnknown = 0, kAudioDeviceUnknown = 0, kAudioObjectSystemObject = 1 };

// Input and output of a translation property (the qualifier-free form).
struct AudioValueTranslation {
    // Both buffers belong to the caller. In the lookup of a plug-in by bundle ID the input is a
    // CFStringRef read through mInputData and the found id is written through mOutputData. The
    // struct itself is the property data, so the size reported is the struct's and not the
    // result's.
    void* mInputData;
    UInt32 mInputDataSize;
    void* mOutputData;
    UInt32 mOutputDataSize;
};

// The cast is needed because OSStatus is signed and the packed four characters are not.
// AudioObjectHasProperty tells a missing property from a failing one by the unknown-property and
// bad-object codes, so those two must stay distinct from the rest.
enum : OSStatus {
    kAudioHardwareNoError = 0,
    kAudioHardwareNotRunningError = OSStatus(FourCC("stop")),
    kAudioHardwareUnspecifiedError = OSStatus(FourCC("what")),
    kAudioHardwareUnknownPropertyError = OSStatus(FourCC("who?")),
    kAudioHardwareBadPropertySizeError = OSStatus(FourCC("!siz")),
    kAudioHardwareIllegalOperationError = OSStatus(FourCC("nope")),
    kAudioHardwareBadObjectError = OSStatus(FourCC("!obj")),
    kAudioHardwareBadDeviceError = OSStatus(FourCC("!dev")),
    kAudioHardwareBadStreamError = OSStatus(FourCC("!str")),
    kAudioHardwareUnsupportedOperationError = OSStatus(FourCC("unop")),
    kAudioHardwareNotReadyError = OSStatus(FourCC("nrdy")),
    kAudioDeviceUnsupportedFormatError = OSStatus(FourCC("!dat")),
    kAudioDevicePermissionsError = OSStatus(FourCC("!hog")),
};

enum : AudioClassID {
    kAudioObjectClassID = FourCC("aobj"),
    kAudioPlugInClassID = FourCC("aplg"),
    kAudioBoxClassID = FourCC("abox"),
    kAudioDeviceClassID = FourCC("adev"),
    kAudioAggregateDeviceClassID = FourCC("aagg"),
    kAudioStreamClassID = FourCC("astr"),
    kAudioSystemObjectClassID = FourCC("asys"),
    kAudioLevelControlClassID = FourCC("levl"),
    kAudioVolumeControlClassID = FourCC("vlme"),
    kAudioBooleanControlClassID = FourCC("togl"),
    kAudioMuteControlClassID = FourCC("mute"),
};

enum : AudioObjectPropertyScope {
    kAudioObjectPropertyScopeGlobal = FourCC("glob"),
    kAudioObjectPropertyScopeInput = FourCC("inpt"),
    kAudioObjectPropertyScopeOutput = FourCC("outp"),
    kAudioObjectPropertyScopePlayThrough = FourCC("ptru"),
    kAudioObjectPropertyScopeWildcard = FourCC("****"),
};

enum : AudioObjectPropertyElement {
    // Main and Master are two names for the same 0, so one switch cannot list both.
    kAudioObjectPropertyElementMain = 0,
    kAudioObjectPropertyElementMaster = 0,
    kAudioObjectPropertyElementWildcard = 0xFFFFFFFF,
};

// A selector is unique only within one kind of object: 'dev#' is the device list of a plug-in and
// of the system object, and 'ltnc' is the latency of a device and of a stream. Code must know the
// object's kind first, and a switch that lists two names of one value does not compile.
enum : AudioObjectPropertySelector {
    kAudioObjectPropertySelectorWildcard = FourCC("****"),
    // every object
    kAudioObjectPropertyBaseClass = FourCC("bcls"),
    kAudioObjectPropertyClass = FourCC("clas"),
    kAudioObjectPropertyOwner = FourCC("stdv"),
    kAudioObjectPropertyName = FourCC("lnam"),
    kAudioObjectPropertyModelName = FourCC("lmod"),
    kAudioObjectPropertyManufacturer = FourCC("lmak"),
    kAudioObjectPropertyOwnedObjects = FourCC("ownd"),
    kAudioObjectPropertyIdentify = FourCC("iden"),
    kAudioObjectPropertySerialNumber = FourCC("snum"),
    kAudioObjectPropertyFirmwareVersion = FourCC("fwvn"),
    kAudioObjectPropertyControlList = FourCC("ctrl"),
    // plug-in
    kAudioPlugInPropertyBoxList = FourCC("box#"),
    kAudioPlugInPropertyDeviceList = FourCC("dev#"),
    kAudioPlugInPropertyTranslateUIDToBox = FourCC("uidb"),
    kAudioPlugInPropertyTranslateUIDToDevice = FourCC("uidd"),
    kAudioPlugInPropertyResourceBundle = FourCC("rsrc"),
    // box
    kAudioBoxPropertyBoxUID = FourCC("buid"),
    kAudioBoxPropertyHasAudio = FourCC("bhau"),
    kAudioBoxPropertyHasVideo = FourCC("bhvi"),
    kAudioBoxPropertyHasMIDI = FourCC("bhmi"),
    kAudioBoxPropertyIsProtected = FourCC("bpro"),
    kAudioBoxPropertyAcquired = FourCC("bxon"),
    kAudioBoxPropertyAcquisitionFailed = FourCC("bxof"),
    kAudioBoxPropertyDeviceList = FourCC("bdv#"),
    // system object
    kAudioHardwarePropertyDevices = FourCC("dev#"),
    kAudioHardwarePropertyDefaultInputDevice = FourCC("dIn "),
    kAudioHardwarePropertyDefaultOutputDevice = FourCC("dOut"),
    kAudioHardwarePropertyDefaultSystemOutputDevice = FourCC("sOut"),
    kAudioHardwarePropertyTranslateUIDToDevice = FourCC("uidd"),
    kAudioHardwarePropertyPlugInForBundleID = FourCC("pibi"),
    // These two are actions in the shape of properties: AudioSystem.cpp creates or destroys an
    // aggregate when their data is read, whereas asking for their size changes nothing.
    kAudioPlugInCreateAggregateDevice = FourCC("cagg"),
    kAudioPlugInDestroyAggregateDevice = FourCC("dagg"),
    // device
    kAudioDevicePropertyDeviceUID = FourCC("uid "),
    // Has the value of kAudioObjectPropertyName, as the next one has that of
    // kAudioObjectPropertyManufacturer, so a handler for the general selector answers these too.
    kAudioDevicePropertyDeviceNameCFString = FourCC("lnam"),
    kAudioDevicePropertyDeviceManufacturerCFString = FourCC("lmak"),
    kAudioDevicePropertyModelUID = FourCC("muid"),
    kAudioDevicePropertyTransportType = FourCC("tran"),
    kAudioDevicePropertyRelatedDevices = FourCC("akin"),
    kAudioDevicePropertyClockDomain = FourCC("clkd"),
    kAudioDevicePropertyDeviceIsAlive = FourCC("livn"),
    kAudioDevicePropertyDeviceIsRunning = FourCC("goin"),
    kAudioDevicePropertyDeviceIsRunningSomewhere = FourCC("gone"),
    kAudioDevicePropertyDeviceCanBeDefaultDevice = FourCC("dflt"),
    kAudioDevicePropertyDeviceCanBeDefaultSystemDevice = FourCC("sflt"),
    kAudioDevicePropertyLatency = FourCC("ltnc"),
    kAudioDevicePropertySafetyOffset = FourCC("saft"),
    kAudioDevicePropertyNominalSampleRate = FourCC("nsrt"),
    kAudioDevicePropertyAvailableNominalSampleRates = FourCC("nsr#"),
    kAudioDevicePropertyIsHidden = FourCC("hidn"),
    kAudioDevicePropertyPreferredChannelsForStereo = FourCC("dch2"),
    kAudioDevicePropertyPreferredChannelLayout = FourCC("srnd"),
    kAudioDevicePropertyZeroTimeStampPeriod = FourCC("ring"),
    kAudioDevicePropertyIcon = FourCC("icon"),
    kAudioDevicePropertyStreams = FourCC("stm#"),
    kAudioDevicePropertyBufferFrameSize = FourCC("fsiz"),
    kAudioDevicePropertyBufferFrameSizeRange = FourCC("fsz#"),
    kAudioDevicePropertyStreamConfiguration = FourCC("slay"),
    kAudioDevicePropertyActualSampleRate = FourCC("asrt"),
    // stream
    kAudioStreamPropertyIsActive = FourCC("sact"),
    kAudioStreamPropertyDirection = FourCC("sdir"),
    kAudioStreamPropertyTerminalType = FourCC("term"),
    kAudioStreamPropertyStartingChannel = FourCC("schn"),
    kAudioStreamPropertyLatency = FourCC("ltnc"),
    kAudioStreamPropertyVirtualFormat = FourCC("sfmt"),
    kAudioStreamPropertyPhysicalFormat = FourCC("pft "),
    kAudioStreamPropertyAvailableVirtualFormats = FourCC("sfma"),
    kAudioStreamPropertyAvailablePhysicalFormats = FourCC("pfta"),
    // controls
    kAudioControlPropertyScope = FourCC("cscp"),
    kAudioControlPropertyElement = FourCC("celm"),
    kAudioLevelControlPropertyScalarValue = FourCC("lcsv"),
    kAudioLevelControlPropertyDecibelValue = FourCC("lcdv"),
    kAudioLevelControlPropertyDecibelRange = FourCC("lcdr"),
    kAudioLevelControlPropertyConvertScalarToDecibels = FourCC("lcsd"),
    kAudioLevelControlPropertyConvertDecibelsToScalar = FourCC("lcds"),
    kAudioBooleanControlPropertyValue = FourCC("bcvl"),
    // aggregate devices
    kAudioAggregateDevicePropertyFullSubDeviceList = FourCC("grup"),
    kAudioAggregateDevicePropertyActiveSubDeviceList = FourCC("agrp"),
    kAudioAggregateDevicePropertyMainSubDevice = FourCC("amst"),
    kAudioAggregateDevicePropertyComposition = FourCC("acom"),
};

enum : UInt32 {
    kAudioDeviceTransportTypeUnknown = 0,
    kAudioDeviceTransportTypeBuiltIn = FourCC("bltn"),
    // The same number as kAudioAggregateDevicePropertyFullSubDeviceList. One is a property's value
    // and the other a selector, so they are told apart by where they stand.
    kAudioDeviceTransportTypeAggregate = FourCC("grup"),
    kAudioDeviceTransportTypeVirtual = FourCC("virt"),
    kAudioDeviceTransportTypeUSB = FourCC("usb "),
    kAudioDeviceTransportTypeBluetooth = FourCC("blue"),
};

enum : UInt32 {
    kAudioStreamTerminalTypeUnknown = 0,
    kAudioStreamTerminalTypeLine = FourCC("line"),
    kAudioStreamTerminalTypeSpeaker = FourCC("spkr"),
    kAudioStreamTerminalTypeHeadphones = FourCC("hdph"),
    kAudioStreamTerminalTypeMicrophone = FourCC("micr"),
    kAudioStreamTerminalTypeReceiverSpeaker = FourCC("rspk"),
    kAudioStreamTerminalTypeLFESpeaker = FourCC("lfes"),
};

}  // extern "C"
