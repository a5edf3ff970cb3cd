// The layout of a socket stream's frames: bytes per frame, whether frames are plain bytes
// ("raw") or objects, and the frame operations that allocate, clear, copy and release runs of
// them. The system uses raw frames only (GetRawFrameOps).
//
// Threads: a plain value; GetRawFrameOps may be called from any thread at any time.
#pragma once

#include <cstdint>

class CFrameOps;
class CRelayBuffer;

class CDataTraits {
public:
    CDataTraits() = default;
    // ops is not owned; it must outlive every traits value that refers to it.
    CDataTraits(int32_t frameSize, uint32_t raw, CFrameOps* ops) : m_frameSize(frameSize), m_raw(raw), m_frameOps(ops) {}
    // Raw frames of frameSize bytes with the raw frame operations.
    static CDataTraits Raw(int32_t frameSize);

    int32_t GetFrameSize() const { return m_frameSize; }
    bool IsRaw() const { return m_raw != 0; }
    CFrameOps* GetFrameOps() const { return m_frameOps; }
    const CDataTraits& GetDataTraits() const { return *this; }

    // Frames of one traits value can stand in for the other's: equal frame size, and both raw
    // or both with the same frame operations.
    bool IsCompatibleWith(const CDataTraits& other) const;

    // "Raw:4", "Object:" and the operations' description, or "Object:Null/8".
    void GetDataTraitsDescription(CRelayBuffer& buffer) const;
    // "[Raw:4]".
    void GetDescription(CRelayBuffer& buffer) const;

private:
    int32_t m_frameSize = 0;
    uint32_t m_raw = 0;
    CFrameOps* m_frameOps = nullptr;
};

// The process-wide raw frame operations: created once, on first use (at the latest when the
// library's static initialisers run), and never destroyed.
CFrameOps* GetRawFrameOps();
// Makes sure the unit record "CDataTraits" and the raw frame operations exist.
void CDataTraits_StaticInits();
