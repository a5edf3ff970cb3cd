#include "devices/NVTSDeviceObserverAppAudio.h"
