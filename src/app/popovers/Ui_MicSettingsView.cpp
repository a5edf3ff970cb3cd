/*
 * Builds the widget tree of the microphone settings form and fills in its texts. setupUi stacks
 * five sections in one vertical layout, each a title row with a check box above a grid of
 * controls, and ends with a status label and a button row. The small helpers create the repeated
 * pieces and store them through reference parameters, so a piece must be made before its children.
 * No signals are connected here and no device values are set; retranslateUi runs last, when each
 * widget it writes to exists.
 */
#include "app/popovers/Ui_MicSettingsView.h"

#include <QFont>
#include <QStyle>

// Without right alignment the label keeps Qt's default alignment. The caller still has to place it
// in a layout.
QLabel* Ui_MicSettingsView::label(QWidget* parent, const char* name, bool rightAligned)
{
    auto* l = named(new QLabel(parent), name);
    if (rightAligned)
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Makes a horizontal slider whose values run from 0 to maximum inclusive, so a maximum of 255
// gives 256 positions. Whoever reads or sets it must scale to that range.
NQUSlider* Ui_MicSettingsView::slider(QWidget* parent, const char* name, int maximum)
{
    auto* s = named(new NQUSlider(Qt::Horizontal, parent), name);
    s->setRange(0, maximum);
    return s;
}

// Makes a widget that lets several controls share one grid cell. It is stored in the caller's
// member before the function returns, so the caller can use it as the parent of the controls. The
// widget itself is not placed yet: the caller adds it to the grid once the row is filled.
QHBoxLayout* Ui_MicSettingsView::row(QWidget* parent, const char* widgetName, QWidget*& widget, const char* rowName)
{
    widget = named(new QWidget(parent), widgetName);
    auto* layout = named(new QHBoxLayout(widget), rowName);
    // Without this the style's margins would indent the row against the controls above and below
    // it.
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Appends one section to verticalLayout, which must exist already: first the title row with its
// check box, then the widget that holds the controls. Sections therefore appear in the order of
// the calls. Title layout, check box and grid are returned through the reference parameters, the
// section widget as the result.
NVTSMicSettingsSectionView* Ui_MicSettingsView::section(QWidget* view, const char* titleLayout, QGridLayout*& title,
                                                        NVTSCollapseCheckbox*& box, const char* boxName,
                                                        const char* sectionName, QGridLayout*& grid,
                                                        const char* gridName, bool columns)
{
    title = named(new QGridLayout(), titleLayout);
    box = at(title, 0, 0, named(new NVTSCollapseCheckbox(view), boxName));
    verticalLayout->addLayout(title);
    auto* widget = named(new NVTSMicSettingsSectionView(view), sectionName);
    grid = named(new QGridLayout(widget), gridName);
    // Only the right margin changes, but setting the margins fixes all four at their present
    // values, so a later change of style no longer alters them.
    QMargins margins = grid->contentsMargins();
    margins.setRight(12);
    grid->setContentsMargins(margins);
    // Gives the sections the same caption width, so their controls line up from one section to the
    // next, and lets the control column take the additional width. Sections laid out differently
    // pass false.
    if (columns) {
        grid->setColumnMinimumWidth(0, 140);
        grid->setColumnStretch(1, 1);
    }
    verticalLayout->addWidget(widget);
    return widget;
}

// Meant to run once for a view: Qt does not install a second layout on a widget that has one. The
// order of the blocks below is the order on screen, and the member pointers are valid only after
// this has run.
void Ui_MicSettingsView::setupUi(QWidget* view)
{
    // A name the caller has already given is kept, so style sheets and lookups by that name go on
    // working.
    if (view->objectName().isEmpty())
        view->setObjectName(QStringLiteral("MicSettingsView"));
    view->resize(509, 858);
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // A new QSizePolicy starts without height-for-width; the flag is copied so that replacing the
    // policy does not lose it.
    policy.setHeightForWidth(view->sizePolicy().hasHeightForWidth());
    view->setSizePolicy(policy);
    // Comes before the first section() call, which appends to it.
    verticalLayout = named(new QVBoxLayout(view), "verticalLayout");
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    // General
    generalSectionWidget = section(view, "generalLabelLayout", generalLabelLayout, generalSectionCheckBox,
                                   "generalSectionCheckBox", "generalSectionWidget", gridLayout_2, "gridLayout_2", true);
    // Holds the parent for the controls that follow; it is set anew at the start of each section.
    QWidget* w = generalSectionWidget;
    micSectionNameLabel = at(gridLayout_2, 0, 0, label(w, "micSectionNameLabel"));
    nameTextField = named(new NVTSLineEdit(w), "nameTextField");
    // Together with the caption column's 140 pixels this makes the section at least 140 + 260 =
    // 400 pixels wide, before spacing and margins.
    nameTextField->setMinimumWidth(260);
    gridLayout_2->addWidget(nameTextField, 0, 1);
    // Grid row 1 gets nothing here: the name is in row 0 and the firmware line follows in row 2.
    firmwareUpdateLabel = at(gridLayout_2, 2, 0, label(w, "firmwareUpdateLabel"));
    firmwareVersionClipboardLabel =
        at(gridLayout_2, 2, 1, named(new NVTSClipboardLabel(w), "firmwareVersionClipboardLabel"));
    // Must precede the button and the label, which take firmwareUpdateWidget as their parent.
    horizontalLayout_2 = row(w, "firmwareUpdateWidget", firmwareUpdateWidget, "horizontalLayout_2");
    buttonUpdateFirmware = named(new NVTSIconAndTextButton(firmwareUpdateWidget), "buttonUpdateFirmware");
    horizontalLayout_2->addWidget(buttonUpdateFirmware);
    horizontalLayout_2->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    labelLatestFirmware = named(new QLabel(firmwareUpdateWidget), "labelLatestFirmware");
    horizontalLayout_2->addWidget(labelLatestFirmware);
    // Takes up the spare width, so the button and the label stay together at the left.
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    gridLayout_2->addWidget(firmwareUpdateWidget, 3, 1);
    sampleRateLabel = at(gridLayout_2, 4, 0, label(w, "sampleRateLabel"));
    sampleRatePopup = at(gridLayout_2, 4, 1, named(new NVTSMenuButton(w), "sampleRatePopup"));
    dialFunctionLabel = at(gridLayout_2, 5, 0, label(w, "dialFunctionLabel"));
    dialFunctionPopup = at(gridLayout_2, 5, 1, named(new NVTSMenuButton(w), "dialFunctionPopup"));
    ledDirectionLabel = at(gridLayout_2, 6, 0, label(w, "ledDirectionLabel"));
    ledDirectionPopup = at(gridLayout_2, 6, 1, named(new NVTSMenuButton(w), "ledDirectionPopup"));
    for (NVTSMenuButton* popup : {sampleRatePopup, dialFunctionPopup, ledDirectionPopup})
        popup->setText(QStringLiteral("PushButton"));
    ledBrightnessLabel = at(gridLayout_2, 7, 0, label(w, "ledBrightnessLabel"));
    sliderLedBrightness = at(gridLayout_2, 7, 1, slider(w, "sliderLedBrightness", 255));

    // Device input
    inputSectionWidget = section(view, "gridLayout_5", gridLayout_5, inputSectionCheckBox, "inputSectionCheckBox",
                                 "inputSectionWidget", gridLayout, "gridLayout", true);
    w = inputSectionWidget;
    inputLevelLabel = at(gridLayout, 0, 0, label(w, "inputLevelLabel"));
    levelmeter = at(gridLayout, 0, 1, named(new NVTSLevelmeterHStereo(w), "levelmeter"));
    gainLabel = at(gridLayout, 1, 0, label(w, "gainLabel"));
    sliderGain = at(gridLayout, 1, 1, slider(w, "sliderGain"));
    gainIndicator = at(gridLayout, 2, 1, named(new NVTSGainIndicatorView(w), "gainIndicator"));
    polarizationLabel = at(gridLayout, 3, 0, label(w, "polarizationLabel"));
    polarizationSlider = at(gridLayout, 3, 1, slider(w, "polarizationSlider"));
    // The three pattern icons share the cell below the slider and mark its left end, middle and
    // right end. Only their height, place and tool tips are set in this class, not their pictures.
    polarizationIconLayout = row(w, "polarizationWidget", polarizationWidget, "polarizationIconLayout");
    polarizationIconLeft = label(polarizationWidget, "polarizationIconLeft", false);
    polarizationIconCenter = label(polarizationWidget, "polarizationIconCenter", false);
    polarizationIconRight = label(polarizationWidget, "polarizationIconRight", false);
    for (QLabel* icon : {polarizationIconLeft, polarizationIconCenter, polarizationIconRight})
        icon->setFixedHeight(19);
    polarizationIconLayout->addWidget(polarizationIconLeft);
    // The alignments place the icons within their shares of the row: the first keeps the default,
    // the second is centred and the third is pushed to the right edge.
    polarizationIconLayout->addWidget(polarizationIconCenter, 0, Qt::AlignHCenter);
    polarizationIconLayout->addWidget(polarizationIconRight, 0, Qt::AlignRight);
    gridLayout->addWidget(polarizationWidget, 4, 1, Qt::AlignTop);
    // This label gets an empty text in retranslateUi, because the check box beside it carries the
    // caption; it only fills the caption column.
    phantomPowerLabel = at(gridLayout, 5, 0, label(w, "phantomPowerLabel", false));
    phantomPowerCheckBox = at(gridLayout, 5, 1, named(new NQUCheckBox(w), "phantomPowerCheckBox"));

    // Headphone jack
    audioJackSectionWidget = section(view, "gridLayout_6", gridLayout_6, audioJackSectionCheckbox,
                                     "audioJackSectionCheckbox", "audioJackSectionWidget", gridLayout_3, "gridLayout_3",
                                     true);
    w = audioJackSectionWidget;
    outputVolumeLabel = at(gridLayout_3, 0, 0, label(w, "outputVolumeLabel"));
    sliderVolume = at(gridLayout_3, 0, 1, slider(w, "sliderVolume"));
    micPCLabel = at(gridLayout_3, 1, 0, label(w, "micPCLabel"));
    sliderDirectMonitorVolume = at(gridLayout_3, 1, 1, slider(w, "sliderDirectMonitorVolume"));
    // Marks the two ends of the mix slider: the device's sound at the left and the PC's at the
    // right, as the tool tips say. The expanding spacer holds the two labels apart.
    ratioIconLayout_3 = row(w, "widget_2", widget_2, "ratioIconLayout_3");
    labelDirectMonitorVolumeLeft = label(widget_2, "labelDirectMonitorVolumeLeft");
    ratioIconLayout_3->addWidget(labelDirectMonitorVolumeLeft);
    ratioIconLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    labelDirectMonitorVolumeRight = label(widget_2, "labelDirectMonitorVolumeRight");
    labelDirectMonitorVolumeRight->setFixedWidth(30);
    ratioIconLayout_3->addWidget(labelDirectMonitorVolumeRight);
    gridLayout_3->addWidget(widget_2, 2, 1, Qt::AlignTop);
    // An item of fixed height in row 3 sets the check box in row 4 apart from the labels in row 2.
    gridLayout_3->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed), 3, 1);
    lowImpedanceModeCheckBox = at(gridLayout_3, 4, 1, named(new NQUCheckBox(w), "lowImpedanceModeCheckBox"));

    // Audio enhancements
    enhancementsSectionWidget = section(view, "gridLayout_7", gridLayout_7, enhancementsSectionCheckbox,
                                        "enhancementsSectionCheckbox", "enhancementsSectionWidget", gridLayout_4,
                                        "gridLayout_4", false);
    // This section was made without the fixed caption column, so its columns are sized by their
    // contents.
    w = enhancementsSectionWidget;
    lowcutLabel = at(gridLayout_4, 0, 0, label(w, "lowcutLabel", false));
    lowcutCheckBox = named(new NQUCheckBox(w), "lowcutCheckBox");
    lowcutCheckBox->setToolTipDuration(0);
    gridLayout_4->addWidget(lowcutCheckBox, 0, 1);
    // The form carries two low-cut controls, the single check box in row 0 and this choice of
    // three in row 1. Both are created here, and nothing in this class hides either.
    xlrLowcutLabel = at(gridLayout_4, 1, 0, label(w, "xlrLowcutLabel"));
    xlrLowcutLayout = row(w, "xlrLowcutWidget", xlrLowcutWidget, "xlrLowcutLayout");
    // The common parent matters: Qt's radio buttons exclude one another among siblings, so these
    // three form a group of their own. None is checked here.
    xlrLowcutOff = named(new NQURadioButton(xlrLowcutWidget), "xlrLowcutOff");
    xlrLowcut80 = named(new NQURadioButton(xlrLowcutWidget), "xlrLowcut80");
    xlrLowcut120 = named(new NQURadioButton(xlrLowcutWidget), "xlrLowcut120");
    xlrLowcutLayout->addWidget(xlrLowcutOff);
    xlrLowcutLayout->addWidget(xlrLowcut80);
    xlrLowcutLayout->addWidget(xlrLowcut120);
    gridLayout_4->addWidget(xlrLowcutWidget, 1, 1);
    peakveilLabel = at(gridLayout_4, 2, 0, label(w, "peakveilLabel", false));
    peakveilCheckBox = at(gridLayout_4, 2, 1, named(new NQUCheckBox(w), "peakveilCheckBox"));
    // Stands under the Peakveil check box with no label in column 0, as it belongs to that
    // setting.
    peakveilIndicatorCheckBox = at(gridLayout_4, 3, 1, named(new NQUCheckBox(w), "peakveilIndicatorCheckBox"));
    gainLockLabel = at(gridLayout_4, 4, 0, label(w, "gainLockLabel", false));
    gainLockCheckBox = at(gridLayout_4, 4, 1, named(new NQUCheckBox(w), "gainLockCheckBox"));

    // Colour settings
    colorsSectionWidget = section(view, "gridLayout_8", gridLayout_8, colorsSectionCheckbox, "colorsSectionCheckbox",
                                  "colorsSectionWidget", colorSectionGridLayout, "colorSectionGridLayout", false);
    w = colorsSectionWidget;
    colorSectionGridLayout->setVerticalSpacing(4);
    // Adjusts what section() has just set: the top margin goes, and the right margin of 12 is
    // replaced by the style's own value.
    QMargins margins = colorSectionGridLayout->contentsMargins();
    margins.setTop(0);
    margins.setRight(w->style()->pixelMetric(QStyle::PM_LayoutRightMargin));
    colorSectionGridLayout->setContentsMargins(margins);
    generalColorLabel = named(new QLabel(w), "generalColorLabel");
    muteColorLabel = named(new QLabel(w), "muteColorLabel");
    gainReductionColorLabel = named(new QLabel(w), "gainReductionColorLabel");
    xlrGeneralColorButton = named(new NVTSColorButton(w), "xlrGeneralColorButton");
    xlrMuteColorButton = named(new NVTSColorButton(w), "xlrMuteColorButton");
    xlrGainReductionColorButton = named(new NVTSColorButton(w), "xlrGainReductionColorButton");
    int column = 0;
    // Captions go in row 0 and the buttons in row 1, both from column 0 to 2. The two lists must
    // keep the same order (general, mute, gain reduction), or a caption ends up above the wrong
    // button.
    for (QLabel* l : {generalColorLabel, muteColorLabel, gainReductionColorLabel}) {
        l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        colorSectionGridLayout->addWidget(l, 0, column++);
    }
    // Back to the first column; otherwise the buttons would start in column 3, beside the captions
    // instead of below them.
    column = 0;
    for (NVTSColorButton* b : {xlrGeneralColorButton, xlrMuteColorButton, xlrGainReductionColorButton}) {
        b->setMaximumWidth(60);
        b->setText(QString());
        colorSectionGridLayout->addWidget(b, 1, column++);
    }

    // Bottom
    saveSettingsSectionLabel = named(new QLabel(view), "saveSettingsSectionLabel");
    // retranslateUi gives this label no text. The fixed height keeps its place, so the buttons
    // below do not move when a text appears or goes.
    saveSettingsSectionLabel->setFixedHeight(20);
    QFont font = saveSettingsSectionLabel->font();
    font.setPointSize(11);
    font.setBold(true);
    font.setWeight(QFont::Bold);
    saveSettingsSectionLabel->setFont(font);
    verticalLayout->addWidget(saveSettingsSectionLabel);
    lowerButtonLayout = named(new QHBoxLayout(), "lowerButtonLayout");
    saveSettingsButton = named(new NVTSIconAndTextButton(view), "saveSettingsButton");
    lowerButtonLayout->addWidget(saveSettingsButton);
    // Pushes the save button to the left edge and the remove button to the right.
    lowerButtonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    removeButton = named(new NVTSIconAndTextButton(view), "removeButton");
    lowerButtonLayout->addWidget(removeButton);
    verticalLayout->addLayout(lowerButtonLayout);

    // Needs the widgets of all sections, since it writes to them without checking for null.
    retranslateUi(view);
}

// Can be called again after a change of language once setupUi has run. It overwrites the texts
// listed here, including any that other code has changed since, while the menu buttons, the name
// field and the firmware version keep theirs.
void Ui_MicSettingsView::retranslateUi(QWidget* view)
{
    // Translations are looked up by this context and the complete source text, line breaks
    // included. A changed source text no longer finds its translation, and Qt then returns the
    // source text itself.
    const auto tr = [](const char* text) { return QCoreApplication::translate("MicSettingsView", text); };
    view->setWindowTitle(tr("Form"));
    generalSectionCheckBox->setText(tr("General"));
    buttonUpdateFirmware->setText(tr("Update Firmware\u2026"));
    // Only the tail of a text, with a leading space and a closing bracket but no opening one; code
    // that shows this label has to set the full text, and again after each retranslation.
    labelLatestFirmware->setText(tr(" now available)"));
    sampleRateLabel->setText(tr("Sample Rate:"));
    ledDirectionLabel->setText(tr("LED Direction:"));
    dialFunctionLabel->setText(tr("Dial Function:"));
    firmwareUpdateLabel->setText(tr("Firmware:"));
    micSectionNameLabel->setText(tr("Name:"));
    ledBrightnessLabel->setText(tr("LED Brightness:"));
    inputSectionCheckBox->setText(tr("Device Input"));
    // The tool tips follow the slider from left to right, so they have to change together with the
    // order of the icons in setupUi.
    polarizationIconLeft->setToolTip(tr("Omnidirectional"));
    polarizationIconCenter->setToolTip(tr("Cardioid"));
    polarizationIconRight->setToolTip(tr("Bidirectional"));
    phantomPowerCheckBox->setText(tr("48V Phantom Power"));
    polarizationLabel->setText(tr("Directional Pattern:"));
    inputLevelLabel->setText(tr("Input Level:"));
    gainLabel->setText(tr("Input Gain:"));
    phantomPowerLabel->setText(QString());
    audioJackSectionCheckbox->setText(tr("Headphone Jack"));
    labelDirectMonitorVolumeLeft->setToolTip(tr("Device Sound"));
    labelDirectMonitorVolumeRight->setToolTip(tr("PC Sound"));
    outputVolumeLabel->setText(tr("Output Volume:"));
    micPCLabel->setText(tr("Mic/PC Mix:"));
    lowImpedanceModeCheckBox->setToolTip(tr("Activate this feature if you have low-impedance headphones."));
    lowImpedanceModeCheckBox->setText(tr("Low Impedance Mode"));
    enhancementsSectionCheckbox->setText(tr("Audio Enhancements"));
    peakveilCheckBox->setToolTip(
        tr("Peakveil optimizes the analog audio path to prevent distortion in real time."));
    peakveilCheckBox->setText(tr("Peakveil"));
    xlrLowcutOff->setText(tr("Off"));
    xlrLowcut80->setText(tr("80Hz"));
    xlrLowcut120->setText(tr("120Hz"));
    // The line breaks are part of the text and set where the tool tip wraps.
    lowcutCheckBox->setToolTip(tr("Removes low frequencies when enabled. Recommended when talking\ninto the Cirro "
                                  "device from a distance greater than 0.5m."));
    lowcutCheckBox->setText(tr("Enhanced Lowcut Filter"));
    // Empty on purpose of layout: the check boxes in the same rows carry the captions, and these
    // labels only occupy column 0.
    lowcutLabel->setText(QString());
    peakveilLabel->setText(QString());
    gainLockLabel->setText(QString());
    gainLockCheckBox->setToolTip(
        tr("Some applications automatically adjust your Cirro device's gain.\nEnable Cirro Gain Lock to prevent this "
           "behavior. You'll still\nbe able to adjust gain using the Cirro device's control dial,\nTessaro app, or "
           "Padlume."));
    gainLockCheckBox->setText(tr("Cirro Gain Lock"));
    xlrLowcutLabel->setText(tr("Lowcut Filter:"));
    peakveilIndicatorCheckBox->setToolTip(tr("Activate the gain reduction LED indicator for Peakveil."));
    peakveilIndicatorCheckBox->setText(tr("Show Peakveil Indicator"));
    colorsSectionCheckbox->setText(tr("Color Settings"));
    gainReductionColorLabel->setText(tr("Gain Reduction Color:"));
    generalColorLabel->setText(tr("General Color:"));
    muteColorLabel->setText(tr("Mute Color:"));
    saveSettingsButton->setText(tr("Save Settings to Hardware"));
    removeButton->setText(tr("Remove Input"));
}
