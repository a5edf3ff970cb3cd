#pragma once
// The CoreFoundation stand-in: counted objects, strings (also mutable and formatted), numbers,
// booleans, UUIDs, URLs, bundles, arrays, dictionaries, data, memory streams, property lists and
// run loops.

#include "core-foundation/CFArray.h"
#include "core-foundation/CFBase.h"
#include "core-foundation/CFBundle.h"
#include "core-foundation/CFData.h"
#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFNumber.h"
#include "core-foundation/CFPlugInCOM.h"
#include "core-foundation/CFPropertyList.h"
#include "core-foundation/CFRunLoop.h"
#include "core-foundation/CFStream.h"
#include "core-foundation/CFString.h"
#include "core-foundation/CFURL.h"
#include "core-foundation/CFUUID.h"
