/*
 * Holds the text handling that wizard pages share: a derived constructor stores labels from
 * makeText in mHeader and mMessage, then calls setupUI to style whichever exist.
 */
#include "app/views/IntroWizard/NVTSIntroWizardPage.h"

#include "app/widgets/NVTSLabel.h"
#include "app/widgets/NVTSWizardStyling.h"

NVTSIntroWizardPage::NVTSIntroWizardPage(QWidget* parent) : QWidget(parent) {}

// Pure virtual in the class, yet it needs this body because derived destructors call it.
NVTSIntroWizardPage::~NVTSIntroWizardPage() = default;

void NVTSIntroWizardPage::setHeaderAndTextEnabled(bool enabled) {
    if (NVTSLabel* header = headerLabel()) header->setEnabled(enabled);
    if (NVTSLabel* message = messageLabel()) message->setEnabled(enabled);
}

NVTSLabel* NVTSIntroWizardPage::makeText(const QString& text, const char* name, Qt::Alignment alignment) {
    auto* label = new NVTSLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment);
    label->setWordWrap(true);
    return label;
}

void NVTSIntroWizardPage::setupUI() {
    // Labels assigned after this call stay unstyled.
    if (NVTSLabel* header = headerLabel()) NVTSWizardStyling::setupMessageHeaderLabel(header, -1);
    if (NVTSLabel* message = messageLabel()) NVTSWizardStyling::setupMessageBodyLabel(message, -1);
}
