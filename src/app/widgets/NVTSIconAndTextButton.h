// A custom-painted push button: an SVG icon (recoloured to the state's text colour) beside an
// elided text, an optional rounded background and an optional notification dot on the icon.
// Colours come from the style variables "<prefix><STATE>_COLOR".
// Threads: GUI thread.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QString>

class NVTSIconAndTextButton : public QPushButton {
    Q_OBJECT
public:
    enum IconAlignment : int {
        IconLeft = 0,
        IconRight = 1,
    };

    explicit NVTSIconAndTextButton(QWidget* parent = nullptr);
    NVTSIconAndTextButton(const QString& text, QWidget* parent = nullptr);

    void setElidedText(const QString& text);
    void setSVGIconPath(const QString& path);
    void setTextAlignment(Qt::AlignmentFlag alignment);
    void setIconAlignment(IconAlignment alignment);
    void setLightMode(bool on);
    void setIsMutedMicrophone(bool on);
    void setFirmwareUpdateAvailable(bool on);
    void showBackground(bool on);
    void setForceHoverState(bool on);
    void setForceClickState(bool on);
    void forceDefaultBackgroundColor();

    // 3 disabled, 1 pressed, 4 hovered, else 0.
    int currentImageAndTextMode() const;
    QString stateNameForCurrentMode() const;
    QColor colorForCurrentMode() const;
    QColor backgroundColorForCurrentMode() const;
    QPixmap imageForCurrentMode() const;
    bool needLeftSpacing() const;
    bool needMiddleSpacing() const;
    bool needRightSpacing() const;
    bool hasFixedWidth() const;

    QString svgIconPath() const { return m_svgIconPath; }
    bool hoverEffects() const { return m_hoverEffects; }

    bool event(QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setUp();
    bool hovered() const;
    QColor variableColor(const QString& name) const;

    bool m_hoverEffects = false;
    Qt::Alignment m_textAlignment = Qt::AlignLeft;
    int m_spacing = 6;
    int m_verticalMargin = 4;
    IconAlignment m_iconAlignment = IconRight;
    QString m_svgIconPath;
    bool m_lightMode = false;
    bool m_mutedMicrophone = false;
    bool m_firmwareUpdateAvailable = false;
    bool m_showBackground = false;
    bool m_forceDefault = false;
    bool m_forceHover = false;
    bool m_forceClick = false;
};
