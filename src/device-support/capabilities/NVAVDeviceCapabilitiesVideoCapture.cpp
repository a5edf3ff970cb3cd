#include "device-support/capabilities/NVAVDeviceCapabilitiesVideoCapture.h"

// Every field has its default in the class; the six firmware descriptors keep type -1 until
// a reader assigns them.
NVAVDeviceCapabilitiesVideoCapture::NVAVDeviceCapabilitiesVideoCapture() = default;
