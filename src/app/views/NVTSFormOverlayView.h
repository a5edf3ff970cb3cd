// An overlay laid out by one of the overlay forms (NVTSMicrophoneOverlayForm,
// NVTSVersionOverlayForm): hands the form's header, message, images and link buttons to the
// overlay base, which styles and connects them each time the overlay is shown.
// Threads: GUI thread.
#pragma once

#include "app/views/NVTSOverlayButtons.h"
#include "app/views/NVTSOverlayView.h"

template <class Form>
class NVTSFormOverlayView : public NVTSOverlayView {
public:
    using NVTSOverlayView::NVTSOverlayView;

    // The form's widgets, as the overlay base and the tests reach them.
    NVTSLabel* headerLabel() override { return mForm.labelMessageHeader; }
    NVTSLabel* messageLabel() override { return mForm.labelMessageBody; }
    QLabel* leftMicrophoneImageView() override { return mForm.labelMicImage; }
    QLabel* rightCirroImageView() override { return mForm.labelCirroImage; }
    QAbstractButton* supportButton() override { return mForm.buttonSupport; }
    QAbstractButton* visitWebsiteButton() override { return mForm.buttonVisitWebsite; }

protected:
    Form mForm;
};
