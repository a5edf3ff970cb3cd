// Prints what the style engine finds on the display it is started on: whether the screen has a
// compositing manager, and whether a popup made there is translucent or masked to its outline.
// compositor_test.py runs it on a virtual X display with and without a compositing manager.
#include "style/WindowHelper.h"
#include "style/widgets/BalloonPopup.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    NQUBalloonPopup popup(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popup.setBalloonGeometry({14, 0, 3, 16, 12});
    auto* contents = new QWidget;
    contents->setFixedSize(80, 40);
    popup.setContentsWidget(contents);
    popup.present(QRect(100, 100, 100, 20));
    std::printf("platform=%s compositor=%d translucent=%d masked=%d\n", qPrintable(QGuiApplication::platformName()),
                NQUWindowHelper::screenHasCompositor(QGuiApplication::primaryScreen()) ? 1 : 0,
                popup.testAttribute(Qt::WA_TranslucentBackground) ? 1 : 0, popup.mask().isEmpty() ? 0 : 1);
    return 0;
}
