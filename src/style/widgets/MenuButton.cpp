/*
 * Fills and edits the button's menu, and keeps the checked action and the button's text in step
 * with one stored index. Items are addressed by their position in the menu's action list, and an
 * out-of-range position becomes a null action, which the insert calls take as "append". Both a
 * user's choice and a programmatic selection end in syncSelection; the difference is whether
 * signals go out. An index set while the button is hidden is applied by the show event.
 */
#include "style/widgets/MenuButton.h"

#include "style/StyleCore.h"
#include "style/widgets/Menu.h"

#include <QAction>

NQUMenuButton::NQUMenuButton(QWidget* parent) : QPushButton(parent), m_menu(new NQUMenu(this))
{
    initialize();
}

NQUMenuButton::NQUMenuButton(Style style, QWidget* parent) : QPushButton(parent), m_menu(new NQUMenu(this))
{
    setProperty("nqss-var-noBorder", int(style));
    initialize();
}

void NQUMenuButton::initialize()
{
    setFocusPolicy(Qt::NoFocus);
    setMenu(m_menu);
    connect(m_menu, &QMenu::triggered, this, &NQUMenuButton::onTriggered);
    connect(m_menu, &QMenu::aboutToShow, this, &NQUMenuButton::onAboutToShow);
}

int NQUMenuButton::count() const
{
    return int(m_menu->actions().size());
}

QAction* NQUMenuButton::actionAt(int index) const
{
    // With three actions, index 3 or -1 gives null, so an insert there appends.
    const QList<QAction*> actions = m_menu->actions();
    return index >= 0 && index < actions.size() ? actions[index] : nullptr;
}

void NQUMenuButton::insertItem(int index, const QString& text, const QVariant& data)
{
    auto* action = new QAction(text, m_menu);
    action->setCheckable(true);
    action->setData(data);
    m_menu->insertAction(actionAt(index), action);
}

void NQUMenuButton::insertItem(int index, QAction* action)
{
    action->setIconVisibleInMenu(!action->icon().isNull());
    // The menu becomes the owner, so the action is destroyed with it.
    action->setParent(m_menu);
    m_menu->insertAction(actionAt(index), action);
}

void NQUMenuButton::insertItem(QAction* action, QAction* before, const QVariant& data)
{
    action->setCheckable(true);
    action->setData(data);
    m_menu->insertAction(before, action);
}

void NQUMenuButton::insertItems(int index, const QStringList& texts)
{
    QList<QAction*> actions;
    for (const QString& text : texts) {
        auto* action = new QAction(text, m_menu);
        action->setCheckable(true);
        actions.append(action);
    }
    // The whole list goes before one fixed action and so keeps its order: X, Y inserted at 1 into
    // A, B, C gives A, X, Y, B, C.
    m_menu->insertActions(actionAt(index), actions);
}

void NQUMenuButton::insertItems(int index, const QList<QAction*>& actions)
{
    for (QAction* action : actions)
        action->setParent(m_menu);
    m_menu->insertActions(actionAt(index), actions);
}

QAction* NQUMenuButton::insertSeparator(int index)
{
    return m_menu->insertSeparator(actionAt(index));
}

void NQUMenuButton::addItem(const QString& text, const QVariant& data)
{
    insertItem(-1, text, data);
}

void NQUMenuButton::addItem(QAction* action)
{
    insertItem(-1, action);
}

void NQUMenuButton::addItems(const QStringList& texts)
{
    insertItems(-1, texts);
}

void NQUMenuButton::addItems(const QList<QAction*>& actions)
{
    for (QAction* action : actions)
        action->setParent(m_menu);
    m_menu->addActions(actions);
}

void NQUMenuButton::addSeparator()
{
    m_menu->addSeparator();
}

void NQUMenuButton::removeItem(int index)
{
    if (QAction* action = actionAt(index)) {
        m_menu->removeAction(action);
        delete action;
    }
}

void NQUMenuButton::removeAll()
{
    m_selectedIndex = 0;
    m_menu->clear();
}

void NQUMenuButton::setTooltipsVisible(bool visible)
{
    m_menu->setToolTipsVisible(visible);
}

void NQUMenuButton::setSelectedIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    // Stored even while hidden; showEvent then brings the text and check mark up to date.
    m_selectedIndex = index;
    if (isVisible())
        syncSelection(false);
}

QString NQUMenuButton::item(int index, QVariant* data) const
{
    // Reset first, so a caller's old value does not survive the early return for a separator or a
    // bad index.
    if (data)
        *data = QVariant();
    QAction* action = actionAt(index);
    if (!action || action->isSeparator())
        return QString();
    if (data)
        *data = action->data();
    return action->text();
}

void NQUMenuButton::syncSelection(bool emitSignals)
{
    const QList<QAction*> actions = m_menu->actions();
    // No action group makes the items exclusive, so all check marks are cleared before the
    // selected one is set.
    for (QAction* action : actions)
        if (action->isCheckable())
            action->setChecked(false);
    // Reached with an empty menu or after removals; nothing is emitted here, even when signals
    // were asked for.
    if (m_selectedIndex >= actions.size()) {
        setText(QString());
        return;
    }
    QAction* selected = actions[m_selectedIndex];
    if (selected->isCheckable())
        selected->setChecked(true);
    setText(selected->text());
    if (emitSignals) {
        emit textActivated(selected->text());
        emit activated(m_selectedIndex);
    }
}

void NQUMenuButton::onTriggered(QAction* action)
{
    const int index = int(m_menu->actions().indexOf(action));
    // An action that is not directly in this menu gives -1 and falls back to index 0.
    m_selectedIndex = index < 0 ? 0 : index;
    syncSelection(true);
}

void NQUMenuButton::onAboutToShow()
{
    // Measured again at each opening, so the menu is at least as wide as the button is now.
    m_menu->setMinimumWidth(width());
}

void NQUMenuButton::showEvent(QShowEvent* event)
{
    QPushButton::showEvent(event);
    NQUStyleCore::instance()->repolish(m_menu, false);
    syncSelection(false);
}

void NQUMenuButton::hideEvent(QHideEvent* event)
{
    QPushButton::hideEvent(event);
    // The hide is queued, so it runs from the event loop after this handler has returned. A menu
    // that replaced m_menu on the button is left alone.
    if (menu() == m_menu && m_menu->isVisible())
        QMetaObject::invokeMethod(m_menu, &QMenu::hide, Qt::QueuedConnection);
}
