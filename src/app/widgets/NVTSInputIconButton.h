// The 24 x 24 channel icon of a strip, coloured by channel type through the
// "NVTSInputIconButton" sheet.
// Threads: GUI thread.
#pragma once

#include "app/widgets/NVTSImageButton.h"

#include <QSize>

class NVTSInputIconButton : public NVTSImageButton {
    Q_OBJECT
public:
    static const QSize kNVTSButtonSize;
    static constexpr const char* kNVTSPropertyKey_is_system = "nqss-var-is_system";
    static constexpr const char* kNVTSPropertyKey_is_music = "nqss-var-is_music";
    static constexpr const char* kNVTSPropertyKey_is_browser = "nqss-var-is_browser";
    static constexpr const char* kNVTSPropertyKey_is_voicechat = "nqss-var-is_voicechat";
    static constexpr const char* kNVTSPropertyKey_is_sfx = "nqss-var-is_sfx";
    static constexpr const char* kNVTSPropertyKey_is_game = "nqss-var-is_game";
    static constexpr const char* kNVTSPropertyKey_is_aux1 = "nqss-var-is_aux1";
    static constexpr const char* kNVTSPropertyKey_is_aux2 = "nqss-var-is_aux2";

    explicit NVTSInputIconButton(QWidget* parent = nullptr);
    NVTSInputIconButton(const QString& text, QWidget* parent = nullptr);

    void setForceHoverState(bool on);
    void setForceClickState(bool on);
    // A non-empty type key is set together with "nqss-var-is_channel"; type keys stay set.
    void updateIconStyle(const char* typeKey, const QString& imageName);
    void updateIconName(const QString& imageName);
    void setDrawIconOnly(bool on);
    bool drawIconOnly() const { return m_drawIconOnly; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setUp();

    bool m_drawIconOnly = false;
};
