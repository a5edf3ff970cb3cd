// The form the four microphone-state overlays share: the link buttons at the top right, the
// microphone image on the left and, beside it, the bars icon, the header, the message and an
// optional action button. Each overlay sets its own texts and details after setupUi.
// Threads: GUI thread.
#pragma once

#include <QString>

class NVTSLabel;
class NVTSOverlayActionButton;
class NVTSOverlayLinkButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

struct NVTSMicrophoneOverlayForm {
    QVBoxLayout* verticalLayout_3 = nullptr;
    QHBoxLayout* buttonsLayout = nullptr;
    NVTSOverlayLinkButton* buttonVisitWebsite = nullptr;
    NVTSOverlayLinkButton* buttonSupport = nullptr;
    QHBoxLayout* mainHorizontalLayout = nullptr;
    QLabel* labelMicImage = nullptr;
    QVBoxLayout* labelsLayout = nullptr;
    QLabel* labelCirroImage = nullptr;
    NVTSLabel* labelMessageHeader = nullptr;
    NVTSLabel* labelMessageBody = nullptr;
    NVTSOverlayActionButton* actionButton = nullptr;  // null unless actionButtonName is given

    // linksCentred and headerCentred: the firmware-update overlay's vertical alignments.
    void setupUi(QWidget* overlay, const QString& objectName, const QString& labelsLayoutName,
                 const QString& actionButtonName, bool linksCentred, bool headerCentred);
};
