#pragma once
// Internal: a stored LV2 state text is checked before lilv reads it. lilv trusts the text's shape
// (a text without a preset subject, a port without a symbol or a cyclic value list takes the
// process down), so the text must parse as Turtle into exactly one pset:Preset subject that
// applies to this plug-in (one lv2:appliesTo, its URI), whose ports each have one symbol and one
// literal value, and whose state values are literals, URIs or acyclic nodes of bounded depth.
//
// Threads: any but an audio thread.

#include <string>

namespace AudioToolboxInternal {

// Empty when lilv may read the text as a state of the plug-in; otherwise why not.
std::string lv2StateProblem(const std::string& text, const std::string& pluginUri);

}  // namespace AudioToolboxInternal
