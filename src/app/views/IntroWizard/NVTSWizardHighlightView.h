// The wizard's marker: a 32 x 32 loop of image frames that fades in and out.
// Threads: GUI thread only.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QPropertyAnimation;
class QTimer;

class NVTSWizardHighlightView : public QWidget {
    Q_OBJECT
public:
    NVTSWizardHighlightView(const QString& basePath, QWidget* parent);
    ~NVTSWizardHighlightView() override;

    void start();
    void stop();
    void advanceOneFrame();
    QString pixmapNameForIndex(int index) const;
    // Fades in (shown at once) or out (hidden when the fade ends).
    void setVisible(bool visible) override;

    int frameIndex() const { return mFrameIndex; }
    int frameCount() const { return mFrameCount; }
    QTimer* frameTimer() const { return mTimer; }
    QPropertyAnimation* fadeAnimation() const { return mFade; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* mTimer = nullptr;
    QPropertyAnimation* mFade = nullptr;
    QString mBasePath;
    QPixmap mCurrentFrame;
    int mFrameIndex = 0;
    int mFrameCount = -1;
};
