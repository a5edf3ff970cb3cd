// The styled text and item prompts: QInputDialog's static calls with the application's
// button, line-edit and combo-box looks. The static calls delete their dialog on return.
// Threads: GUI thread.
#pragma once

#include <QInputDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class NVTSInputDialog : public QInputDialog {
    Q_OBJECT
public:
    explicit NVTSInputDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    static QString getText(QWidget* parent, const QString& title, const QString& label,
                           QLineEdit::EchoMode echo = QLineEdit::Normal, const QString& text = QString(),
                           bool* ok = nullptr, Qt::WindowFlags flags = {},
                           Qt::InputMethodHints hints = Qt::ImhNone);
    static QString getItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                           int current = 0, bool editable = true, bool* ok = nullptr, Qt::WindowFlags flags = {},
                           Qt::InputMethodHints hints = Qt::ImhNone);

    // Runs the dialog; the text value when accepted, else defaultText.
    QString execAndReturnTextValue(bool* ok, const QString& defaultText);
    void styleButtons();
    static void styleButton(QPushButton* button, bool isDefault);
    static void styleLineEdit(QLineEdit* edit);
    static void styleComboBox(QComboBox* box);
};
