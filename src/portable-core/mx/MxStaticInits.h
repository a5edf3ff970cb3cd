// Start-up of the Mx unit: its record and the statics the runtime needs from program load (the
// local enabled module slot, the virtual resolution table, the generic exception's thrower and
// its table, client time accounting). Each is made once and never destroyed; the unit's static
// initialiser makes them at load, so calling this later changes nothing.
//
// Threads: any thread.
#pragma once

void Mx_StaticInits();

// Pieces of the start-up kept beside the statics they make.
void MxStubResolution_StaticInits();
void MxExceptionRegistrar_StaticInits();
