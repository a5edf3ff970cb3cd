/*
 * Holds one descriptor number and whether to close it. A negative number stands for no descriptor;
 * a failed open, ForceClose and a successful StealFD leave -1 behind, so validity is just the
 * sign.
 */
#include "sockets/files/CPOSIXFileDescriptor.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <fcntl.h>
#include <unistd.h>

void CAbstractIODescriptor::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("<AbstractIODescriptor>");
}

CPOSIXFileDescriptor::CPOSIXFileDescriptor(const char* path, int flags, int mode)
    : m_descriptor(path != nullptr ? ::open(path, flags, mode) : -1), m_owned(true)
{
}

CPOSIXFileDescriptor::~CPOSIXFileDescriptor()
{
    if (m_owned && m_descriptor >= 0)
        ::close(m_descriptor);
}

CCountedPtr<CPOSIXFileDescriptor> CPOSIXFileDescriptor::MakeUnowned(int fd)
{
    return CCountedPtr<CPOSIXFileDescriptor>(new CPOSIXFileDescriptor(fd, false));
}

void CPOSIXFileDescriptor::GetDescription(CRelayBuffer& buffer) const
{
    if (IsValid())
        buffer.Add(16, "FD:%d", m_descriptor);
    else
        buffer.AddString("FD:<Invalid>");
}

void CPOSIXFileDescriptor::ForceClose()
{
    if (m_descriptor < 0)
        return;
    const int old = m_descriptor;
    // Cleared whether owned or not, so a second ForceClose or the destructor finds nothing to
    // close. A borrowed descriptor is only forgotten.
    m_descriptor = -1;
    if (m_owned)
        ::close(old);
}

int CPOSIXFileDescriptor::StealFD()
{
    if (!m_owned)
        return -1;
    const int fd = m_descriptor;
    m_descriptor = -1;
    return fd;
}
