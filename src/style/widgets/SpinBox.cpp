/*
 * Adjusts a stock spin box through one event filter, installed on both the box and its line edit,
 * that sees events before their own handlers. A press on a usable arrow makes the line edit
 * read-only, and the release or a move off the arrows puts back the state kept in m_readOnly and
 * gives up the focus. Value changes and the end of editing both lead to onValueChanged, which
 * drops the text selection.
 */
#include "style/widgets/SpinBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionSpinBox>

NQUSpinBox::NQUSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    // With a range of 10 to 99, a typed 5 ends as 10 instead of going back to the previous value.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // Typing 120 reports one change when editing ends, not one each for 1, 12 and 120.
    setKeyboardTracking(false);
    setAccelerated(false);
    // Queued, so the deselect runs after the spin box's own step code, which selects the text once
    // it has set the value.
    connect(this, &QSpinBox::valueChanged, this, &NQUSpinBox::onValueChanged, Qt::QueuedConnection);
    connect(this, &QAbstractSpinBox::editingFinished, this, &NQUSpinBox::onEditingFinished);
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
}

void NQUSpinBox::setReadOnlyLineEdit(bool readOnly)
{
    lineEdit()->setReadOnly(readOnly);
    // Remembers the caller's choice, because the filter changes the line edit's own flag during
    // arrow presses.
    m_readOnly = readOnly;
}

void NQUSpinBox::onValueChanged(int)
{
    lineEdit()->deselect();
}

void NQUSpinBox::onEditingFinished()
{
    // Goes through the virtual slot, so an override of onValueChanged also runs when editing ends
    // without a change.
    onValueChanged(value());
}

QRect NQUSpinBox::stepRect(QStyle::SubControl part) const
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_SpinBox, &option, part, this);
}

bool NQUSpinBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit()) {
        // The first press after gaining focus selects the text and is swallowed; passed on, it
        // would place the cursor and undo the selection.
        if (event->type() == QEvent::MouseButtonPress && isEnabled() && m_selectAllOnClick && m_focusJustGained
            && !m_readOnly) {
            lineEdit()->selectAll();
            m_focusJustGained = false;
            return true;
        }
    } else if (watched == this) {
        if (filterSpinBox(event))
            return true;
    }
    return QSpinBox::eventFilter(watched, event);
}

bool NQUSpinBox::filterSpinBox(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // Compares the whole button set, so left pressed while right is held does not count as a
        // left click.
        const bool leftOnly = mouse->buttons() == Qt::LeftButton;
        bool onButton = false, enabled = false;
        if (leftOnly && stepRect(QStyle::SC_SpinBoxUp).contains(at)) {
            onButton = true;
            // At the maximum without wrapping, StepUpEnabled is absent and the up arrow counts as
            // dead.
            enabled = stepEnabled() & StepUpEnabled;
        } else if (leftOnly && stepRect(QStyle::SC_SpinBoxDown).contains(at)) {
            onButton = true;
            enabled = stepEnabled() & StepDownEnabled;
        }
        // Clicking the arrows must not start text editing.
        lineEdit()->setReadOnly(m_readOnly || (onButton && enabled));
        if (!leftOnly || (onButton && !enabled))
            clearFocus();
        return false;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        if (!hasFocus())
            return false;
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QRect up = stepRect(QStyle::SC_SpinBoxUp);
        const QRect down = stepRect(QStyle::SC_SpinBoxDown);
        // A release counts when it lands on an arrow, a move once it leaves the rectangle joining
        // both, so sliding from up to down restores nothing yet.
        const bool restore = event->type() == QEvent::MouseButtonRelease ? up.contains(at) || down.contains(at)
                                                                        : !up.united(down).contains(at);
        if (restore) {
            lineEdit()->setReadOnly(m_readOnly);
            clearFocus();
        }
        return false;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Losing the focus makes the spin box take over the typed text, so swallowing the key
            // loses no entry.
            clearFocus();
            return true;
        }
        return false;
    }
    case QEvent::FocusIn:
        // Qt moves the focus before it delivers the click, so the line edit's press finds this
        // already set.
        m_focusJustGained = true;
        return false;
    case QEvent::FocusOut:
        m_focusJustGained = false;
        return false;
    case QEvent::Wheel:
        if (hasFocus() && m_wheelEnabled)
            return false;
        // The filter's true keeps the event from the box, and the ignored flag is what lets Qt
        // offer it to the parent.
        event->ignore();
        return true;
    default:
        return false;
    }
}
