// The window helper on Linux: there is no native title bar to dress, so each update records
// what the widget's properties ask for (zoom, full-screen, the title image and the title-bar
// height). The mask is real: the window is clipped to the given path.
// Threads: GUI thread.
#pragma once

#include "style/WindowHelper.h"

#include <QImage>
#include <QSize>

#include <optional>

class QScreen;
class QWidget;

class NQUWindowHelperLinux : public NQUWindowHelperImp {
    Q_OBJECT
public:
    // The height of a plain title bar, in device-independent pixels.
    static constexpr int kStandardTitleHeight = 28;

    explicit NQUWindowHelperLinux(QWidget* widget);

    void update() override;

    // Clips the widget to path (a QPainterPath*, as NQURoundedPolygon's native form gives);
    // a null path removes the mask.
    static void setMask(QWidget* widget, void* path);
    // Wayland composites always; on X11 a compositing manager owns the selection
    // _NET_WM_CM_S<screen number>; other platforms (offscreen, framebuffers) have none.
    static bool screenHasCompositor(const QScreen* screen);

    // What the last update read.
    int updates() const { return m_updates; }
    std::optional<bool> zoomEnabled() const { return m_zoomEnabled; }
    std::optional<bool> fullScreenAuxiliary() const { return m_fullScreenAuxiliary; }
    const QImage& titleImage() const { return m_titleImage; }  // made once, null when none
    QSize titleImageSize() const { return m_titleImageSize; }
    bool titleHidden() const { return m_titleHidden; }
    int titleHeight() const { return m_titleHeight; }  // the standard height unless a taller one was asked

private:
    void makeTitleImage();

    QWidget* m_widget;
    int m_updates = 0;
    std::optional<bool> m_zoomEnabled;
    std::optional<bool> m_fullScreenAuxiliary;
    bool m_imageMade = false;
    QImage m_titleImage;
    QSize m_titleImageSize;
    bool m_titleHidden = false;
    int m_accessoryHeight = 0;  // added once, never resized
    int m_titleHeight = kStandardTitleHeight;
};
