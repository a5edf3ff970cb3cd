// The application's line edit, styled by the "NVTSLineEdit" sheet.
// Threads: GUI thread.
#pragma once

#include <QLineEdit>

class NVTSLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NVTSLineEdit(QWidget* parent = nullptr)
        : QLineEdit(parent)
    {
    }
    NVTSLineEdit(const QString& text, QWidget* parent = nullptr)
        : QLineEdit(text, parent)
    {
    }
};
