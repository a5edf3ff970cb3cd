// The form shared by the two version overlays: link buttons on top, the device images, a header,
// a message and one action button.
// Threads: GUI thread only.
#pragma once

#include <QString>

class NVTSLabel;
class NVTSOverlayActionButton;
class NVTSOverlayLinkButton;
class QLabel;
class QWidget;

struct NVTSVersionOverlayForm {
    NVTSOverlayLinkButton* buttonVisitWebsite = nullptr;
    NVTSOverlayLinkButton* buttonSupport = nullptr;
    QLabel* labelMicImage = nullptr;
    QLabel* labelCirroImage = nullptr;
    NVTSLabel* labelMessageHeader = nullptr;
    NVTSLabel* labelMessageBody = nullptr;
    NVTSOverlayActionButton* actionButton = nullptr;

    // Texts are translated in the overlay's class context.
    void setupUi(QWidget* overlay, const char* context, const char* actionName, const char* header,
                 const char* message, const char* action);
};
