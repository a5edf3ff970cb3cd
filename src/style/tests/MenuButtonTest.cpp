// The menu button: the selected index across inserts, removals and showing, the signals of
// a choice, items and their data, the menu closing after the button hides, and the two looks.
#include "style/tests/WidgetsTestEnvironment.h"
#include "style/widgets/Menu.h"
#include "style/widgets/MenuButton.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Members are initialised in declaration order, so started makes WidgetsTest::engine() run before
// the button is constructed; the comma operator drops the call's result and stores true. The spies
// take the button's address and therefore stand after it, which also means they are destroyed
// before it.
struct Button {
    bool started = (WidgetsTest::engine(), true);
    NQUMenuButton button;
    QSignalSpy activated{&button, &NQUMenuButton::activated};
    QSignalSpy textActivated{&button, &NQUMenuButton::textActivated};
};

TEST(MenuButton, SelectionAcrossShowInsertAndRemove)
{
    Button b;
    b.button.addItems(QStringList{"One", "Two", "Three"});
    EXPECT_EQ(b.button.count(), 3);
    // Adding items leaves the text empty. The button takes its text from the selected item only
    // when it is shown, with index 0 selected from the start.
    EXPECT_EQ(b.button.text(), "");
    b.button.show();
    EXPECT_EQ(b.button.text(), "One");
    EXPECT_TRUE(b.button.itemsMenu()->actions()[0]->isChecked());
    // Filling and showing the button emits neither signal; both are kept for a choice in the menu.
    // The same sum is checked again at the end, after selections made by program, inserts and
    // removals.
    EXPECT_EQ(b.activated.count() + b.textActivated.count(), 0);

    b.button.setSelectedIndex(5);  // out of range: ignored
    EXPECT_EQ(b.button.selectedIndex(), 0);
    b.button.hide();
    b.button.setSelectedIndex(2);  // hidden: stored only
    EXPECT_EQ(b.button.text(), "One");
    b.button.show();
    EXPECT_EQ(b.button.text(), "Three");
    EXPECT_FALSE(b.button.itemsMenu()->actions()[0]->isChecked());
    EXPECT_TRUE(b.button.itemsMenu()->actions()[2]->isChecked());

    // Removing the selected item keeps the index: past the end, no text at the next sync.
    b.button.removeItem(2);
    // The list is now One, Two, so the kept index 2 points at nothing. Hiding and showing again
    // makes the button read its text anew.
    EXPECT_EQ(b.button.selectedIndex(), 2);
    b.button.hide();
    b.button.show();
    EXPECT_EQ(b.button.text(), "");
    b.button.insertItem(1, "Between");  // One, Between, Two: index 2 is Two
    b.button.hide();
    b.button.show();
    EXPECT_EQ(b.button.text(), "Two");
    b.button.removeItem(7);  // nothing
    EXPECT_EQ(b.button.count(), 3);
    b.button.removeAll();
    EXPECT_EQ(b.button.count(), 0);
    // Unlike removeItem, removeAll puts the index back to 0.
    EXPECT_EQ(b.button.selectedIndex(), 0);
    EXPECT_EQ(b.activated.count() + b.textActivated.count(), 0);
}

TEST(MenuButton, ChoosingAnItemSignalsEvenTheSameOne)
{
    Button b;
    b.button.addItem("Low", 1);
    b.button.addItem("High", 2);
    b.button.show();
    QList<QString> order;
    // The two lambdas append to one list, so it records the order of the signals relative to each
    // other, which the separate spies cannot show. The text must come first.
    QObject::connect(&b.button, &NQUMenuButton::textActivated, [&] { order << "text"; });
    QObject::connect(&b.button, &NQUMenuButton::activated, [&] { order << "index"; });
    // Triggering the action takes the same path as a click in the menu.
    b.button.itemsMenu()->actions()[1]->trigger();
    EXPECT_EQ(b.button.text(), "High");
    ASSERT_EQ(b.activated.count(), 1);
    EXPECT_EQ(b.activated.last().first().toInt(), 1);
    EXPECT_EQ(b.textActivated.last().first().toString(), "High");
    EXPECT_EQ(order, (QList<QString>{"text", "index"}));
    b.button.itemsMenu()->actions()[1]->trigger();
    EXPECT_EQ(b.activated.count(), 2);

    // An action of a submenu is not an item: index 0.
    QMenu* sub = b.button.itemsMenu()->addMenu("More");
    QAction* inner = sub->addAction("Inner");
    // The menu's signal is emitted directly with an action that is not in its own list. The index
    // was 1 before, so reading 0 afterwards shows a real change and not a leftover.
    emit b.button.itemsMenu()->triggered(inner);
    EXPECT_EQ(b.button.selectedIndex(), 0);
    EXPECT_EQ(b.button.text(), "Low");
}

TEST(MenuButton, ItemsAndData)
{
    Button b;
    b.button.addItem("A", QStringLiteral("a"));
    // Position -1 appends. The separator takes up an index like an item does: it is number 1
    // below, with empty text and no data, and is included in the count of 4.
    QAction* separator = b.button.insertSeparator(-1);
    EXPECT_TRUE(separator->isSeparator());
    auto* own = new QAction("Own");
    own->setData(7);
    b.button.addItem(own);
    // An action without a parent is adopted by the menu, while one that has a parent keeps it, as
    // the action named Before does below. Ownership therefore depends on how the caller created
    // the action.
    EXPECT_EQ(own->parent(), b.button.itemsMenu());
    EXPECT_FALSE(own->isCheckable());
    auto* before = new QAction("Before", &b.button);
    // The first argument is the new action, the second the one it goes in front of, the third its
    // data. The order becomes A, separator, Before, Own.
    b.button.insertItem(before, own, 9);
    EXPECT_TRUE(before->isCheckable());
    EXPECT_EQ(before->parent(), &b.button);

    // Each check for an invalid value follows a call that left a valid one (first "a", later 7),
    // so it proves that item() clears the output for a separator and for an index past the end.
    QVariant data = 1;
    EXPECT_EQ(b.button.item(0, &data), "A");
    EXPECT_EQ(data.toString(), "a");
    EXPECT_EQ(b.button.item(1, &data), "");
    EXPECT_FALSE(data.isValid());
    EXPECT_EQ(b.button.item(2, &data), "Before");
    EXPECT_EQ(data.toInt(), 9);
    EXPECT_EQ(b.button.item(3, &data), "Own");
    EXPECT_EQ(data.toInt(), 7);
    EXPECT_EQ(b.button.item(9, &data), "");
    EXPECT_FALSE(data.isValid());
    EXPECT_EQ(b.button.count(), 4);
    EXPECT_EQ(b.button.focusPolicy(), Qt::NoFocus);
}

TEST(MenuButton, HidingClosesTheMenuOnTheNextTurn)
{
    Button b;
    b.button.addItems(QStringList{"One", "Two"});
    b.button.resize(120, 25);
    b.button.show();
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open. The
    // menu's minimum width follows the button's width of 120.
    b.button.itemsMenu()->popup(b.button.mapToGlobal(QPoint(0, 25)));
    ASSERT_TRUE(b.button.itemsMenu()->isVisible());
    EXPECT_EQ(b.button.itemsMenu()->minimumWidth(), 120);
    b.button.hide();
    // Hiding the button only schedules the closing; the menu is still visible until events are
    // processed.
    EXPECT_TRUE(b.button.itemsMenu()->isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(b.button.itemsMenu()->isVisible());
}

TEST(MenuButton, BorderedAndBorderlessLooks)
{
    WidgetsTest::engine();
    NQUMenuButton bordered;
    NQUMenuButton borderless(NQUMenuButton::Borderless);
    for (NQUMenuButton* button : {&bordered, &borderless}) {
        button->addItem("Choice");
        button->show();
    }
    // The sheets are read after show(), with an item present in both buttons.
    const QString a = bordered.styleSheet();
    const QString b = borderless.styleSheet();
    EXPECT_TRUE(a.contains("border:1px solid #303030")) << a.toStdString();
    EXPECT_TRUE(b.contains("border:none")) << b.toStdString();
    EXPECT_TRUE(b.contains("background:transparent")) << b.toStdString();
    // The indicator (11 pixels) moves left by half its width, or by all of it.
    EXPECT_TRUE(a.contains("left:-5px")) << a.toStdString();
    // Half of 11 is rounded down to 5 for the bordered look; the borderless one uses the full 11.
    EXPECT_TRUE(b.contains("left:-11px")) << b.toStdString();
}

}  // namespace
