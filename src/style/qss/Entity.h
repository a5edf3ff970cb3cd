// The kind word of a typed style-language value: the kind in the low 24 bits (the same
// numbers as the value nodes of the grammar tree), bit 24 marks a read-only variable.
// Threads: plain types, no shared state.
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <utility>

namespace NQUQss {

enum _entity : quint32 {
    none = 0,  // function-resolver result: keep the call unevaluated
    hexcolor = 3,
    id = 4,
    num = 5,
    len = 6,
    lit = 7,
    font = 97,
    blob = 99,
    invalid = 0xFFFFFF,
};

constexpr quint32 kEntityKindMask = 0xFFFFFF;
constexpr quint32 kEntityReadOnly = 0x1000000;

using Value = std::pair<_entity, QVariant>;

// A value's kind without the read-only bit.
inline quint32 kindOf(const Value& v)
{
    return quint32(v.first) & kEntityKindMask;
}

// Whether a value is text: an identifier, a literal or a blob.
inline bool isText(const Value& v)
{
    const quint32 kind = kindOf(v);
    return kind == id || kind == lit || kind == blob;
}
using VariableMap = QMap<QString, Value>;

}  // namespace NQUQss
