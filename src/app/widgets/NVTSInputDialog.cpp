/*
 * Builds each prompt on the heap, shows it, styles the child widgets it finds by type, and then
 * runs it modally to get the text. The order matters: QInputDialog creates its buttons and input
 * field only when they are needed, so the look is applied after show() and before the event loop
 * starts. Guarded pointers cover a dialog that is destroyed while that loop runs.
 */
#include "app/widgets/NVTSInputDialog.h"

#include "style/StyleCore.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

NVTSInputDialog::NVTSInputDialog(QWidget* parent, Qt::WindowFlags flags)
    : QInputDialog(parent, flags)
{
}

QString NVTSInputDialog::execAndReturnTextValue(bool* ok, const QString& defaultText)
{
    // exec() runs a nested event loop, in which the parent may delete this dialog. Until the guard
    // has been checked, only locals and the caller's ok may be touched; textValue() on a destroyed
    // dialog would read freed memory.
    QPointer<NVTSInputDialog> self(this);
    const bool accepted = exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    if (!self)
        return defaultText;
    return accepted ? textValue() : defaultText;
}

QString NVTSInputDialog::getText(QWidget* parent, const QString& title, const QString& label,
                                 QLineEdit::EchoMode echo, const QString& text, bool* ok, Qt::WindowFlags flags,
                                 Qt::InputMethodHints hints)
{
    QPointer<NVTSInputDialog> dialog = new NVTSInputDialog(parent, flags);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setTextValue(text);
    dialog->setTextEchoMode(echo);
    dialog->setInputMethodHints(hints);
    dialog->setModal(true);  // shown before it runs: modal from the start
    dialog->show();
    dialog->styleButtons();
    styleLineEdit(dialog->findChild<QLineEdit*>());
    const QString result = dialog->execAndReturnTextValue(ok, QString());
    // The guard is null if the dialog died during exec(), and deleting null does nothing.
    delete dialog.data();
    return result;
}

QString NVTSInputDialog::getItem(QWidget* parent, const QString& title, const QString& label,
                                 const QStringList& items, int current, bool editable, bool* ok,
                                 Qt::WindowFlags flags, Qt::InputMethodHints hints)
{
    // An index outside the list gives an empty initial text: with three items, both 3 and -1 do.
    // Cancelling returns this same text, so callers need ok to tell a cancel from a choice.
    const QString initial = current >= 0 && current < items.size() ? items.at(current) : QString();
    QPointer<NVTSInputDialog> dialog = new NVTSInputDialog(parent, flags);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setComboBoxItems(items);
    dialog->setTextValue(initial);
    dialog->setComboBoxEditable(editable);
    dialog->setInputMethodHints(hints);
    dialog->setModal(true);  // shown before it runs: modal from the start
    dialog->show();
    dialog->styleButtons();
    styleComboBox(dialog->findChild<QComboBox*>());
    const QString result = dialog->execAndReturnTextValue(ok, initial);
    delete dialog.data();
    return result;
}

void NVTSInputDialog::styleButtons()
{
    auto* box = findChild<QDialogButtonBox*>();
    if (!box)
        return;
    styleButton(box->button(QDialogButtonBox::Ok), true);
    styleButton(box->button(QDialogButtonBox::Cancel), false);
}

void NVTSInputDialog::styleButton(QPushButton* button, bool isDefault)
{
    if (!button)
        return;
    // Both properties must be set before the repolish, which lets the style sheet match the new
    // values.
    button->setProperty("nqss-var-isDefault", isDefault);
    button->setProperty("nqss-override", QStringLiteral("NQUPushButton"));
    NQUStyleCore::instance()->repolish(button, false);
}

void NVTSInputDialog::styleLineEdit(QLineEdit* edit)
{
    if (!edit)
        return;
    edit->setProperty("nqss-override", QStringLiteral("NVTSLineEdit"));
    NQUStyleCore::instance()->repolish(edit, false);
}

void NVTSInputDialog::styleComboBox(QComboBox* box)
{
    if (!box)
        return;
    box->setFrame(true);
    box->setProperty("nqss-override", QStringLiteral("NVTSComboBox"));
    NQUStyleCore::instance()->repolish(box, false);
}
