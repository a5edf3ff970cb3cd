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
using VariableMap = QMap<QString, Value>;

}  // namespace NQUQss
