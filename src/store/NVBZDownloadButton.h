// The store's download button: shows the idle image, or a progress ring around its image while
// downloads run, in a warning form while a download has failed. The image comes from its style
// sheet, which reads the variables PROGRESS and WARNING from the dynamic properties
// "nqss-var-PROGRESS" and "nqss-var-WARNING"; a change of either re-polishes the button.
// Threads: GUI thread.
#pragma once

#include "style/widgets/ImageButtonEx.h"

class NVBZDownloadButton : public NQUImageButtonEx {
    Q_OBJECT
public:
    explicit NVBZDownloadButton(QWidget* parent = nullptr);

    // −1 (any negative value) draws no ring; values above 100 are drawn as 100.
    void setProgress(int progress);
    void setWarning(bool warning);

    int progress() const { return m_progress; }
    bool warning() const { return m_warning; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_progress = -1;
    bool m_warning = false;
};
