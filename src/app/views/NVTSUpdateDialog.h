// The update offer with the product's name and logo.
// Threads: GUI thread only.
#pragma once

#include "qt-core/Components/NVQTSWUpdateDialog.h"

class NVTSUpdateDialog : public NVQTSWUpdateDialog {
    Q_OBJECT
public:
    explicit NVTSUpdateDialog(QWidget* parent);

    QString buttonTitle(ButtonType button) const override;
    QString logoName() const override;
    QString applicationName() const override;
};
