// A drop-down button over an NQUMenu: the items are the menu's actions (separators count),
// each checkable and able to carry data. One index is the selected item, shown checked in
// the menu and as the button's text; choosing an item selects it and emits textActivated,
// then activated. The index survives inserts and removals unchanged and may point past the
// end (then the button shows no text until an item exists there).
// Threads: GUI thread.
#pragma once

#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QVariant>

class NQUMenu;
class QAction;

class NQUMenuButton : public QPushButton {
    Q_OBJECT
public:
    // Published to the sheet as the variable noBorder: 0 bordered, anything else borderless.
    enum Style : int {
        Bordered = 0,
        Borderless = 1,
    };

    explicit NQUMenuButton(QWidget* parent = nullptr);
    NQUMenuButton(Style style, QWidget* parent = nullptr);

    NQUMenu* itemsMenu() const { return m_menu; }

    int count() const;
    // Before index: the action there, or appended when index is out of range.
    void insertItem(int index, const QString& text, const QVariant& data = QVariant());
    void insertItem(int index, QAction* action);
    void insertItem(QAction* action, QAction* before, const QVariant& data = QVariant());
    void insertItems(int index, const QStringList& texts);
    void insertItems(int index, const QList<QAction*>& actions);
    QAction* insertSeparator(int index);
    void addItem(const QString& text, const QVariant& data = QVariant());
    void addItem(QAction* action);
    void addItems(const QStringList& texts);
    void addItems(const QList<QAction*>& actions);
    void addSeparator();
    // Does not change the selected index.
    void removeItem(int index);
    void removeAll();
    void setTooltipsVisible(bool visible);
    // Ignored out of range; shown at once only while the button is visible.
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selectedIndex; }
    // The item's text (empty for a separator or out of range); data gets its data or an
    // invalid value.
    QString item(int index, QVariant* data = nullptr) const;

Q_SIGNALS:
    void activated(int index);
    void textActivated(const QString& text);

protected:
    void initialize();
    void syncSelection(bool emitSignals);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private Q_SLOTS:
    void onTriggered(QAction* action);
    void onAboutToShow();

private:
    QAction* actionAt(int index) const;

    NQUMenu* m_menu;
    int m_selectedIndex = 0;
};
