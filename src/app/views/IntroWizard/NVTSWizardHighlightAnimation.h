// Keeps the wizard's marker beside the control the user should use next, follows that control
// when its window moves or re-lays out, and hides the marker once the pointer enters the
// control or the marker.
// Threads: GUI thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>

class NVTSWizardHighlightView;
class QWidget;

class NVTSWizardHighlightAnimation : public QObject {
    Q_OBJECT
public:
    using PositionCalculator = std::function<QPoint(QWidget*)>;

    NVTSWizardHighlightAnimation(const QSize& size, PositionCalculator calculator, QWidget* parent);
    ~NVTSWizardHighlightAnimation() override;

    void setup(const QSize& size);
    void showHighlightAnimation(QWidget* target);
    void hideHighlightAnimation();
    void updateContainerGeometry();
    QSize size() const;

    NVTSWizardHighlightView* highlightView() const { return mView; }
    QWidget* target() const { return mTarget; }

signals:
    void hiddenHighlightAnimation();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NVTSWizardHighlightView* mView = nullptr;
    QWidget* mTarget = nullptr;
    PositionCalculator mCalculator;
};
