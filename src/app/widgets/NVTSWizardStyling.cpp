/*
 * Gives both kinds of label the same near-black text and light grey disabled text, so that they
 * differ only in default size and in the header's bold weight. A null label is ignored.
 */
#include "app/widgets/NVTSWizardStyling.h"

#include "app/widgets/NVTSLabel.h"

void NVTSWizardStyling::setupMessageHeaderLabel(NVTSLabel* label, int fontSize)
{
    if (!label)
        return;
    label->setFontSize(fontSize <= 0 ? 40 : fontSize);
    label->setTextColor(QColor(17, 17, 17));
    label->setDisabledTextColor(QColor(196, 196, 196));
    label->setFontWeight(QFont::Bold);
}

void NVTSWizardStyling::setupMessageBodyLabel(NVTSLabel* label, int fontSize)
{
    if (!label)
        return;
    label->setFontSize(fontSize <= 0 ? 15 : fontSize);
    label->setTextColor(QColor(17, 17, 17));
    label->setDisabledTextColor(QColor(196, 196, 196));
}
