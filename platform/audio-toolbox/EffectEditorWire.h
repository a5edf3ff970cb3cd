#pragma once
// Internal: the messages of the plug-ins' own editors between the program and an effect host,
// on the host's socket beside those of EffectHostWire.h (Writer and Reader; numbers from 200, so
// they never meet the others). The request id field carries the editor's id, which the program
// picks; slot names the effect instance in its host.
// - program to host: Open (slot, parent window), Resize (width, height: the user resized the
//   program's window around a resizable view), Close.
// - host to program: Available (slot, 1 or 0) once the effect is made, unasked; Opened (width,
//   height, resizable) or Closed (why) for each Open; Resized (width, height) when the view asks for
//   another size; Closed when the view ended itself or the host closed it (its effect made again).
// Everything the host sends is checked here (sizes within kMaxEditorSide, known reasons); a
// message that does not read whole is refused.

#include "audio-toolbox/EffectHostWire.h"

#include <cstdint>
#include <optional>
#include <string>

namespace AudioToolboxInternal::EffectEditorWire {

enum class EditorMessage : uint32_t {
    // program to host
    Open = 200,  // slot, window (low 32 bits, high 32 bits)
    Resize,      // width, height
    Close,
    // host to program
    Available = 250,  // slot, has an editor
    Opened,           // width, height, resizable
    Resized,          // width, height
    Closed,           // why
};

enum class ClosedWhy : uint32_t {
    Asked = 0,     // after the program's Close
    NoEditor = 1,  // the plug-in has none this host shows, or it did not come up
    ByPlugIn = 2,  // the view ended itself, or its effect was made again
};

constexpr uint32_t kMaxEditorSide = 16384;

inline bool isEditorMessage(uint32_t type) { return type >= 200 && type < 300; }
inline EffectHostWire::Message asMessage(EditorMessage m) { return EffectHostWire::Message(uint32_t(m)); }

inline std::string openMessage(uint32_t editor, uint32_t slot, uint64_t window) {
    return EffectHostWire::Writer(asMessage(EditorMessage::Open), editor)
        .u32(slot)
        .u32(uint32_t(window))
        .u32(uint32_t(window >> 32))
        .take();
}
inline std::string resizeMessage(uint32_t editor, uint32_t width, uint32_t height) {
    return EffectHostWire::Writer(asMessage(EditorMessage::Resize), editor).u32(width).u32(height).take();
}
inline std::string closeMessage(uint32_t editor) { return EffectHostWire::Writer(asMessage(EditorMessage::Close), editor).take(); }
inline std::string availableMessage(uint32_t slot, bool has) {
    return EffectHostWire::Writer(asMessage(EditorMessage::Available), 0).u32(slot).u32(has ? 1 : 0).take();
}
inline std::string openedMessage(uint32_t editor, uint32_t width, uint32_t height, bool resizable) {
    return EffectHostWire::Writer(asMessage(EditorMessage::Opened), editor).u32(width).u32(height).u32(resizable).take();
}
inline std::string resizedMessage(uint32_t editor, uint32_t width, uint32_t height) {
    return EffectHostWire::Writer(asMessage(EditorMessage::Resized), editor).u32(width).u32(height).take();
}
inline std::string closedMessage(uint32_t editor, ClosedWhy why) {
    return EffectHostWire::Writer(asMessage(EditorMessage::Closed), editor).u32(uint32_t(why)).take();
}

// One message read and checked; empty when it is not one of these or does not read whole.
struct Read {
    EditorMessage type{};
    uint32_t editor = 0;
    uint32_t slot = 0;
    uint64_t window = 0;
    uint32_t width = 0, height = 0;
    bool flag = false;  // Available: has an editor; Opened: resizable
    ClosedWhy why = ClosedWhy::Asked;
};

inline bool sideOk(uint32_t side) { return side > 0 && side <= kMaxEditorSide; }

inline std::optional<Read> read(const std::string& message) {
    EffectHostWire::Reader r(message);
    Read m;
    m.type = EditorMessage(uint32_t(r.type));
    m.editor = r.id;
    switch (m.type) {
        case EditorMessage::Open: {
            m.slot = r.u32();
            const uint64_t low = r.u32(), high = r.u32();
            m.window = low | (high << 32);
            if (m.window == 0) return std::nullopt;
            break;
        }
        case EditorMessage::Resize:
        case EditorMessage::Resized:
            m.width = r.u32();
            m.height = r.u32();
            if (!sideOk(m.width) || !sideOk(m.height)) return std::nullopt;
            break;
        case EditorMessage::Close: break;
        case EditorMessage::Available: {
            m.slot = r.u32();
            const uint32_t has = r.u32();
            if (has > 1) return std::nullopt;
            m.flag = has == 1;
            break;
        }
        case EditorMessage::Opened: {
            m.width = r.u32();
            m.height = r.u32();
            const uint32_t resizable = r.u32();
            if (!sideOk(m.width) || !sideOk(m.height) || resizable > 1) return std::nullopt;
            m.flag = resizable == 1;
            break;
        }
        case EditorMessage::Closed: {
            const uint32_t why = r.u32();
            if (why > uint32_t(ClosedWhy::ByPlugIn)) return std::nullopt;
            m.why = ClosedWhy(why);
            break;
        }
        default: return std::nullopt;
    }
    if (!r.ok()) return std::nullopt;
    return m;
}

}  // namespace AudioToolboxInternal::EffectEditorWire
