#include "devices/NVTSARKAudioSource.h"
