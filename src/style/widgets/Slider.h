// The styled slider. A left click on the groove moves the handle straight to the click; a
// small balloon shows the value above the handle (left of it when vertical) while the user
// presses, drags or hovers; wheel turns go on to the parent. The balloon's text comes from a
// format ("%1 %"), a caller's formatter or the plain number; its geometry and colours are
// properties, usually set by sheets, and setting any of them switches the balloon on.
// Threads: GUI thread.
#pragma once

#include "style/widgets/BalloonPopup.h"

#include <QColor>
#include <QPointer>
#include <QSlider>
#include <QVariant>

#include <functional>

class QLabel;

class NQUSlider : public QSlider {
    Q_OBJECT
    Q_PROPERTY(QVariant tooltipArrowLength READ tooltipArrowLength WRITE setTooltipArrowLength)
    Q_PROPERTY(QVariant tooltipArrowBase READ tooltipArrowBase WRITE setTooltipArrowBase)
    Q_PROPERTY(QVariant tooltipArrowTipRadius READ tooltipArrowTipRadius WRITE setTooltipArrowTipRadius)
    Q_PROPERTY(QVariant tooltipSideMargin READ tooltipSideMargin WRITE setTooltipSideMargin)
    Q_PROPERTY(QVariant tooltipCornerRadius READ tooltipCornerRadius WRITE setTooltipCornerRadius)
    Q_PROPERTY(QVariant tooltipOffset READ tooltipOffset WRITE setTooltipOffset)
    Q_PROPERTY(QVariant tooltipSlide READ tooltipSlide WRITE setTooltipSlide)
    Q_PROPERTY(QVariant tooltipBackground READ tooltipBackground WRITE setTooltipBackground)
    Q_PROPERTY(QVariant tooltipColor READ tooltipColor WRITE setTooltipColor)
    Q_PROPERTY(QString tooltipFormat READ tooltipFormat WRITE setTooltipFormat)
    Q_PROPERTY(QVariant tooltipWidth READ tooltipWidth WRITE setTooltipWidth)
public:
    // (slider, value, sizing): sizing asks for the widest text, to measure the balloon.
    using Formatter = std::function<QString(const NQUSlider*, int, bool)>;

    static const NQUBalloonPopup::_geometry sDefaultBalloonGeometry;

    explicit NQUSlider(QWidget* parent = nullptr);
    NQUSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~NQUSlider() override;

    // An empty formatter clears the one set.
    void setEnableFeedback(bool enable, Formatter formatter = {});
    bool isFeedbackEnabled() const { return m_feedback; }

    // Shows or refreshes the balloon at the handle (nothing while feedback is off).
    void presentToolTip();
    void dismissToolTip();
    QString prepareToolTip(int value, bool sizing) const;
    // The sheet of the balloon and its label.
    virtual QString tooltipQssOverride() const;
    // The open balloon, else null.
    NQUBalloonPopup* toolTipBalloon() const { return m_balloon; }

    // Lengths ("8px" or a number); a negative or unreadable one gives the default.
    void setTooltipArrowLength(const QVariant& value);
    void setTooltipArrowBase(const QVariant& value);
    void setTooltipArrowTipRadius(const QVariant& value);
    void setTooltipSideMargin(const QVariant& value);
    void setTooltipCornerRadius(const QVariant& value);
    void setTooltipOffset(const QVariant& value);
    void setTooltipSlide(const QVariant& value);
    // Colours; an unreadable one means no colour set (the sheet's colour shows).
    void setTooltipBackground(const QVariant& value);
    void setTooltipColor(const QVariant& value);
    void setTooltipFormat(const QString& format);
    // Above 0: the label's width; otherwise the label is sized to the maximum's text.
    void setTooltipWidth(const QVariant& value);

    QVariant tooltipArrowLength() const { return m_geometry.arrowLength; }
    QVariant tooltipArrowBase() const { return m_geometry.arrowBase; }
    QVariant tooltipArrowTipRadius() const { return m_geometry.arrowTipRadius; }
    QVariant tooltipSideMargin() const { return m_geometry.sideMargin; }
    QVariant tooltipCornerRadius() const { return m_geometry.cornerRadius; }
    QVariant tooltipOffset() const { return m_offset; }
    QVariant tooltipSlide() const { return m_slide; }
    QVariant tooltipBackground() const { return m_background; }
    QVariant tooltipColor() const { return m_color; }
    QString tooltipFormat() const { return m_format; }
    QVariant tooltipWidth() const { return m_width; }

public Q_SLOTS:
    void onRepolish();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    void setUp();
    QRect handleRect() const;

    QPointer<NQUBalloonPopup> m_balloon;
    QPointer<QLabel> m_label;
    bool m_feedback = false;
    bool m_wheelEnabled = false;
    NQUBalloonPopup::_geometry m_geometry = sDefaultBalloonGeometry;
    int m_offset = 0;
    int m_slide = 0;
    Formatter m_formatter;
    QColor m_background;
    QColor m_color;
    QString m_format;
    int m_width = -1;
};
