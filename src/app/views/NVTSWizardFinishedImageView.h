// The large completion image of the setup-complete overlay, rebuilt only when the screen's
// density class changes.
// Threads: GUI thread only.
#pragma once

#include <QWidget>

class QIcon;

class NVTSWizardFinishedImageView : public QWidget {
    Q_OBJECT
public:
    explicit NVTSWizardFinishedImageView(QWidget* parent = nullptr);
    ~NVTSWizardFinishedImageView() override;

    int iconBuilds() const { return mIconBuilds; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon* mIcon = nullptr;
    bool mRetina = false;
    int mIconBuilds = 0;
};
