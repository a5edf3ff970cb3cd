/*
 * Plays numbered images from a timer and fades the whole widget through an opacity effect. Each
 * tick picks the next frame, from the pixmap cache or else from the base path, and repaints. The
 * fade runs apart from the timer, so stopping the frames leaves a fade running. At most one fade
 * is current, held in mFade.
 */
#include "app/views/IntroWizard/NVTSWizardHighlightView.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPixmapCache>
#include <QPropertyAnimation>
#include <QTimer>

namespace {
constexpr int kFrameMilliseconds = 40;
constexpr int kFadeMilliseconds = 600;
}  // namespace

NVTSWizardHighlightView::NVTSWizardHighlightView(const QString& basePath, QWidget* parent)
    : QWidget(parent), mTimer(new QTimer(this)), mBasePath(basePath) {
    mTimer->setInterval(kFrameMilliseconds);
    connect(mTimer, &QTimer::timeout, this, &NVTSWizardHighlightView::advanceOneFrame);
}

NVTSWizardHighlightView::~NVTSWizardHighlightView() {
    // The fade is created without a parent, so nothing else deletes it when the view goes in
    // mid-fade.
    if (mFade) {
        mFade->stop();
        delete mFade;
        mFade = nullptr;
    }
    stop();
    delete mTimer;
    mTimer = nullptr;
}

void NVTSWizardHighlightView::start() {
    // A repeated start leaves a running loop where it is instead of setting it back.
    if (mTimer->isActive()) return;
    mFrameIndex = 0;
    mTimer->start();
    update();
}

void NVTSWizardHighlightView::stop() {
    if (!mTimer || !mTimer->isActive()) return;
    mTimer->stop();
    mFrameIndex = 0;
    update();
}

// Pads the index to two digits: 7 gives "<base>/07" and 12 gives "<base>/12". The name without its
// suffix is also the cache key.
QString NVTSWizardHighlightView::pixmapNameForIndex(int index) const {
    return QStringLiteral("%1/%2").arg(mBasePath).arg(index, 2, 10, QLatin1Char('0'));
}

void NVTSWizardHighlightView::advanceOneFrame() {
    // The number of frames is unknown (-1) until a load fails; the loop then goes round again in
    // the same tick, so the null pixmap is not painted.
    for (;;) {
        ++mFrameIndex;
        if (mFrameCount > 0) mFrameIndex %= mFrameCount;
        const QString name = pixmapNameForIndex(mFrameIndex);
        if (QPixmapCache::find(name, &mCurrentFrame)) {
            update();
            return;
        }
        mCurrentFrame = QPixmap(name + QStringLiteral(".png"));
        if (mFrameCount == -1 && mFrameIndex > 0 && mCurrentFrame.isNull()) {
            // The first missing frame ends the loop.
            mFrameCount = mFrameIndex - 1;
            mFrameIndex -= 2;
            continue;
        }
        QPixmapCache::insert(name, mCurrentFrame);
        update();
        return;
    }
}

void NVTSWizardHighlightView::setVisible(bool visible) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    if (mFade) {
        mFade->stop();
        delete mFade;
        mFade = nullptr;
    }
    auto* fade = new QPropertyAnimation(effect, "opacity");
    fade->setEasingCurve(QEasingCurve::OutQuint);
    fade->setDuration(kFadeMilliseconds);
    // Starting from the present opacity avoids a jump when a fade is reversed: a fade-out caught
    // at 0.4 becomes a fade from 0.4 to 1.0.
    fade->setStartValue(effect->opacity());
    fade->setEndValue(visible ? 1.0 : 0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this, fade, visible] {
        QWidget::setVisible(visible);
        if (mFade == fade) mFade = nullptr;
        // The animation is still emitting its signal here, so it must not be deleted directly.
        fade->deleteLater();
    });
    mFade = fade;
    if (visible) QWidget::setVisible(true);
    fade->start();
}

void NVTSWizardHighlightView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(0, 0, mCurrentFrame);
}
