// A POSIX file descriptor, owned (closed by the object) or borrowed.
//
// Threads: one thread at a time (the owner of the socket that uses it).
#pragma once

#include "sockets/files/CAbstractIODescriptor.h"

#include "portable-core/objects/CCountedPtr.h"

class CPOSIXFileDescriptor : public CAbstractIODescriptor {
public:
    // open(path, flags, mode); the object owns the result, valid or not.
    CPOSIXFileDescriptor(const char* path, int flags, int mode);
    ~CPOSIXFileDescriptor() override;

    // Wraps fd without taking it over.
    static CCountedPtr<CPOSIXFileDescriptor> MakeUnowned(int fd);

    bool IsValid() const override { return m_descriptor >= 0; }
    // "FD:<n>" or "FD:<Invalid>".
    void GetDescription(CRelayBuffer& buffer) const override;
    void ForceClose() override;
    // An owned descriptor passes to the caller (the object keeps -1); an unowned one gives -1.
    int StealFD();
    int GetFD() const { return m_descriptor; }

private:
    CPOSIXFileDescriptor(int fd, bool owned) : m_descriptor(fd), m_owned(owned) {}

    int m_descriptor = -1;
    bool m_owned = true;
};
