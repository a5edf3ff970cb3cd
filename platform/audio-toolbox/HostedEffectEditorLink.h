#pragma once
// Internal: the editors' link (HostedEditors.h) for units whose effect runs in an effect host.
// A request goes to the host that renders the unit's effect now (its placement), naming the
// effect by its index there; the host's answers (EffectEditorWire.h) come through the
// supervisor, which hands every message of the editor set here. Whether an effect has an editor
// of its own is what its host last announced, kept for the effect across its hosts. A unit no host
// renders now (bypassed, starting, faulted) shows no view: its request hears closed at once. When
// a host ends, each editor open in it hears closed.

#include <memory>
#include <string>

namespace AudioToolboxInternal {

struct ChainHost;

namespace HostedEffectEditorLink {

// The link offered to the program's editor windows (once).
void install();
// Supervisor thread: a message of the editor set from the host; false when the host may not
// send it (it is then broken).
bool fromHost(const std::shared_ptr<ChainHost>& host, const std::string& message);
// Supervisor thread: the host's process is gone.
void hostGone(const ChainHost& host);
// Supervisor thread, each turn: the answers due to requests no host could take.
void deliver();

}  // namespace HostedEffectEditorLink

}  // namespace AudioToolboxInternal
