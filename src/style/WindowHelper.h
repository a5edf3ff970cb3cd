// Dresses the native window of a top-level widget (title bar look, zoom and full-screen
// switches, title image). The per-window work is an NQUWindowHelperImp child of the widget.
// Threads: GUI thread.
#pragma once

#include <QObject>

class QScreen;
class QWidget;

class NQUWindowHelperImp : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NQUWindowHelperImp() override;
    virtual void update() = 0;
};

class NQUWindowHelper {
public:
    // Creates the platform helper as a child of widget, updates it, answers true.
    static bool install(QWidget* widget);
    // Deletes every helper among the widget's children.
    static void uninstall(QWidget* widget);
    // Updates every helper among the widget's children.
    static void update(QWidget* widget);
    // Clips the window to a platform path (NQURoundedPolygon's native form); null removes it.
    static void setMask(QWidget* widget, void* path);
    // Whether windows on the screen can be translucent: a compositing manager runs there.
    // Without one, a translucent window shows black where it is transparent.
    static bool screenHasCompositor(const QScreen* screen);
};
