#include "store/NVBZUser.h"

// The interface's meta-object and signals are generated for this file.
