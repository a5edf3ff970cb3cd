// The fold-out check box of a microphone-settings section. The owning popover keeps the
// folded view and a name on it.
// Threads: GUI thread.
#pragma once

#include <QCheckBox>
#include <QString>

class NVTSCollapseCheckbox : public QCheckBox {
    Q_OBJECT
public:
    explicit NVTSCollapseCheckbox(QWidget* parent = nullptr)
        : QCheckBox(parent)
    {
    }
    NVTSCollapseCheckbox(const QString& text, QWidget* parent = nullptr)
        : QCheckBox(text, parent)
    {
    }

    QWidget* sectionView = nullptr;  // not owned
    QString sectionName;
};
