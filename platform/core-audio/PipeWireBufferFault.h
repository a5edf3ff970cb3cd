// A guard for the writes into a PipeWire output's port buffers on the data thread.
//
// PipeWire 0.3's daemon may hand a stream's port buffers by a memory id it has just given to
// other memory: a node's activation area of one page that a departing device left behind (seen
// as a device comes or goes). The buffer's mapping then ends after the first page, and the first
// full write into it would end the process with SIGBUS. Within a `PipeWireBufferFault::Scope`
// such a fault maps an anonymous page where the write went (the write lands there, unheard) and
// marks the scope; every other SIGBUS goes to the handler installed before. A scope holds only
// the copy of a rendered cycle into the port buffer: a fault of the render itself (the program's
// own memory, an effect host's mapping) is the crash it would be without the guard.
#pragma once

namespace CoreAudioInternal::PipeWireBufferFault {

// Puts the handler in front of the one installed now (the crash reporter's, say), unless it is
// there already. Not on an audio thread.
void install();

// On the thread that writes: faulted() once a write within the scope went past its memory's end.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    bool faulted() const { return faulted_; }

private:
    bool faulted_ = false;
    bool* outer_;
};

}  // namespace CoreAudioInternal::PipeWireBufferFault
