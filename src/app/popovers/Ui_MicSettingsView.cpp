#include "app/popovers/Ui_MicSettingsView.h"

#include <QFont>
#include <QStyle>

QLabel* Ui_MicSettingsView::label(QWidget* parent, const char* name, bool rightAligned)
{
    auto* l = named(new QLabel(parent), name);
    if (rightAligned)
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

NVTSMicSettingsSectionView* Ui_MicSettingsView::section(QWidget* view, const char* titleLayout, QGridLayout*& title,
                                                        NVTSCollapseCheckbox*& box, const char* boxName,
                                                        const char* sectionName, QGridLayout*& grid,
                                                        const char* gridName, bool columns)
{
    title = named(new QGridLayout(), titleLayout);
    box = named(new NVTSCollapseCheckbox(view), boxName);
    title->addWidget(box, 0, 0);
    verticalLayout->addLayout(title);
    auto* widget = named(new NVTSMicSettingsSectionView(view), sectionName);
    grid = named(new QGridLayout(widget), gridName);
    QMargins margins = grid->contentsMargins();
    margins.setRight(12);
    grid->setContentsMargins(margins);
    if (columns) {
        grid->setColumnMinimumWidth(0, 140);
        grid->setColumnStretch(1, 1);
    }
    verticalLayout->addWidget(widget);
    return widget;
}

void Ui_MicSettingsView::setupUi(QWidget* view)
{
    if (view->objectName().isEmpty())
        view->setObjectName(QStringLiteral("MicSettingsView"));
    view->resize(509, 858);
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    policy.setHeightForWidth(view->sizePolicy().hasHeightForWidth());
    view->setSizePolicy(policy);
    verticalLayout = named(new QVBoxLayout(view), "verticalLayout");
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    // General
    generalSectionWidget = section(view, "generalLabelLayout", generalLabelLayout, generalSectionCheckBox,
                                   "generalSectionCheckBox", "generalSectionWidget", gridLayout_2, "gridLayout_2", true);
    QWidget* w = generalSectionWidget;
    micSectionNameLabel = label(w, "micSectionNameLabel");
    gridLayout_2->addWidget(micSectionNameLabel, 0, 0);
    nameTextField = named(new NVTSLineEdit(w), "nameTextField");
    nameTextField->setMinimumWidth(260);
    gridLayout_2->addWidget(nameTextField, 0, 1);
    firmwareUpdateLabel = label(w, "firmwareUpdateLabel");
    gridLayout_2->addWidget(firmwareUpdateLabel, 2, 0);
    firmwareVersionClipboardLabel = named(new NVTSClipboardLabel(w), "firmwareVersionClipboardLabel");
    gridLayout_2->addWidget(firmwareVersionClipboardLabel, 2, 1);
    firmwareUpdateWidget = named(new QWidget(w), "firmwareUpdateWidget");
    horizontalLayout_2 = named(new QHBoxLayout(firmwareUpdateWidget), "horizontalLayout_2");
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    buttonUpdateFirmware = named(new NVTSIconAndTextButton(firmwareUpdateWidget), "buttonUpdateFirmware");
    horizontalLayout_2->addWidget(buttonUpdateFirmware);
    horizontalLayout_2->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    labelLatestFirmware = named(new QLabel(firmwareUpdateWidget), "labelLatestFirmware");
    horizontalLayout_2->addWidget(labelLatestFirmware);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    gridLayout_2->addWidget(firmwareUpdateWidget, 3, 1);
    sampleRateLabel = label(w, "sampleRateLabel");
    gridLayout_2->addWidget(sampleRateLabel, 4, 0);
    sampleRatePopup = named(new NVTSMenuButton(w), "sampleRatePopup");
    gridLayout_2->addWidget(sampleRatePopup, 4, 1);
    dialFunctionLabel = label(w, "dialFunctionLabel");
    gridLayout_2->addWidget(dialFunctionLabel, 5, 0);
    dialFunctionPopup = named(new NVTSMenuButton(w), "dialFunctionPopup");
    gridLayout_2->addWidget(dialFunctionPopup, 5, 1);
    ledDirectionLabel = label(w, "ledDirectionLabel");
    gridLayout_2->addWidget(ledDirectionLabel, 6, 0);
    ledDirectionPopup = named(new NVTSMenuButton(w), "ledDirectionPopup");
    gridLayout_2->addWidget(ledDirectionPopup, 6, 1);
    for (NVTSMenuButton* popup : {sampleRatePopup, dialFunctionPopup, ledDirectionPopup})
        popup->setText(QStringLiteral("PushButton"));
    ledBrightnessLabel = label(w, "ledBrightnessLabel");
    gridLayout_2->addWidget(ledBrightnessLabel, 7, 0);
    sliderLedBrightness = named(new NQUSlider(Qt::Horizontal, w), "sliderLedBrightness");
    sliderLedBrightness->setRange(0, 255);
    gridLayout_2->addWidget(sliderLedBrightness, 7, 1);

    // Device input
    inputSectionWidget = section(view, "gridLayout_5", gridLayout_5, inputSectionCheckBox, "inputSectionCheckBox",
                                 "inputSectionWidget", gridLayout, "gridLayout", true);
    w = inputSectionWidget;
    inputLevelLabel = label(w, "inputLevelLabel");
    gridLayout->addWidget(inputLevelLabel, 0, 0);
    levelmeter = named(new NVTSLevelmeterHStereo(w), "levelmeter");
    gridLayout->addWidget(levelmeter, 0, 1);
    gainLabel = label(w, "gainLabel");
    gridLayout->addWidget(gainLabel, 1, 0);
    sliderGain = named(new NQUSlider(Qt::Horizontal, w), "sliderGain");
    sliderGain->setRange(0, 100);
    gridLayout->addWidget(sliderGain, 1, 1);
    gainIndicator = named(new NVTSGainIndicatorView(w), "gainIndicator");
    gridLayout->addWidget(gainIndicator, 2, 1);
    polarizationLabel = label(w, "polarizationLabel");
    gridLayout->addWidget(polarizationLabel, 3, 0);
    polarizationSlider = named(new NQUSlider(Qt::Horizontal, w), "polarizationSlider");
    polarizationSlider->setRange(0, 100);
    gridLayout->addWidget(polarizationSlider, 3, 1);
    polarizationWidget = named(new QWidget(w), "polarizationWidget");
    polarizationIconLayout = named(new QHBoxLayout(polarizationWidget), "polarizationIconLayout");
    polarizationIconLayout->setContentsMargins(0, 0, 0, 0);
    polarizationIconLeft = label(polarizationWidget, "polarizationIconLeft", false);
    polarizationIconCenter = label(polarizationWidget, "polarizationIconCenter", false);
    polarizationIconRight = label(polarizationWidget, "polarizationIconRight", false);
    for (QLabel* icon : {polarizationIconLeft, polarizationIconCenter, polarizationIconRight})
        icon->setFixedHeight(19);
    polarizationIconLayout->addWidget(polarizationIconLeft);
    polarizationIconLayout->addWidget(polarizationIconCenter, 0, Qt::AlignHCenter);
    polarizationIconLayout->addWidget(polarizationIconRight, 0, Qt::AlignRight);
    gridLayout->addWidget(polarizationWidget, 4, 1, Qt::AlignTop);
    phantomPowerLabel = label(w, "phantomPowerLabel", false);
    gridLayout->addWidget(phantomPowerLabel, 5, 0);
    phantomPowerCheckBox = named(new NQUCheckBox(w), "phantomPowerCheckBox");
    gridLayout->addWidget(phantomPowerCheckBox, 5, 1);

    // Headphone jack
    audioJackSectionWidget = section(view, "gridLayout_6", gridLayout_6, audioJackSectionCheckbox,
                                     "audioJackSectionCheckbox", "audioJackSectionWidget", gridLayout_3, "gridLayout_3",
                                     true);
    w = audioJackSectionWidget;
    outputVolumeLabel = label(w, "outputVolumeLabel");
    gridLayout_3->addWidget(outputVolumeLabel, 0, 0);
    sliderVolume = named(new NQUSlider(Qt::Horizontal, w), "sliderVolume");
    sliderVolume->setRange(0, 100);
    gridLayout_3->addWidget(sliderVolume, 0, 1);
    micPCLabel = label(w, "micPCLabel");
    gridLayout_3->addWidget(micPCLabel, 1, 0);
    sliderDirectMonitorVolume = named(new NQUSlider(Qt::Horizontal, w), "sliderDirectMonitorVolume");
    sliderDirectMonitorVolume->setRange(0, 100);
    gridLayout_3->addWidget(sliderDirectMonitorVolume, 1, 1);
    widget_2 = named(new QWidget(w), "widget_2");
    ratioIconLayout_3 = named(new QHBoxLayout(widget_2), "ratioIconLayout_3");
    ratioIconLayout_3->setContentsMargins(0, 0, 0, 0);
    labelDirectMonitorVolumeLeft = label(widget_2, "labelDirectMonitorVolumeLeft");
    ratioIconLayout_3->addWidget(labelDirectMonitorVolumeLeft);
    ratioIconLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    labelDirectMonitorVolumeRight = label(widget_2, "labelDirectMonitorVolumeRight");
    labelDirectMonitorVolumeRight->setFixedWidth(30);
    ratioIconLayout_3->addWidget(labelDirectMonitorVolumeRight);
    gridLayout_3->addWidget(widget_2, 2, 1, Qt::AlignTop);
    gridLayout_3->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed), 3, 1);
    lowImpedanceModeCheckBox = named(new NQUCheckBox(w), "lowImpedanceModeCheckBox");
    gridLayout_3->addWidget(lowImpedanceModeCheckBox, 4, 1);

    // Audio enhancements
    enhancementsSectionWidget = section(view, "gridLayout_7", gridLayout_7, enhancementsSectionCheckbox,
                                        "enhancementsSectionCheckbox", "enhancementsSectionWidget", gridLayout_4,
                                        "gridLayout_4", false);
    w = enhancementsSectionWidget;
    lowcutLabel = label(w, "lowcutLabel", false);
    gridLayout_4->addWidget(lowcutLabel, 0, 0);
    lowcutCheckBox = named(new NQUCheckBox(w), "lowcutCheckBox");
    lowcutCheckBox->setToolTipDuration(0);
    gridLayout_4->addWidget(lowcutCheckBox, 0, 1);
    xlrLowcutLabel = label(w, "xlrLowcutLabel");
    gridLayout_4->addWidget(xlrLowcutLabel, 1, 0);
    xlrLowcutWidget = named(new QWidget(w), "xlrLowcutWidget");
    xlrLowcutLayout = named(new QHBoxLayout(xlrLowcutWidget), "xlrLowcutLayout");
    xlrLowcutLayout->setContentsMargins(0, 0, 0, 0);
    xlrLowcutOff = named(new NQURadioButton(xlrLowcutWidget), "xlrLowcutOff");
    xlrLowcut80 = named(new NQURadioButton(xlrLowcutWidget), "xlrLowcut80");
    xlrLowcut120 = named(new NQURadioButton(xlrLowcutWidget), "xlrLowcut120");
    xlrLowcutLayout->addWidget(xlrLowcutOff);
    xlrLowcutLayout->addWidget(xlrLowcut80);
    xlrLowcutLayout->addWidget(xlrLowcut120);
    gridLayout_4->addWidget(xlrLowcutWidget, 1, 1);
    peakveilLabel = label(w, "peakveilLabel", false);
    gridLayout_4->addWidget(peakveilLabel, 2, 0);
    peakveilCheckBox = named(new NQUCheckBox(w), "peakveilCheckBox");
    gridLayout_4->addWidget(peakveilCheckBox, 2, 1);
    peakveilIndicatorCheckBox = named(new NQUCheckBox(w), "peakveilIndicatorCheckBox");
    gridLayout_4->addWidget(peakveilIndicatorCheckBox, 3, 1);
    gainLockLabel = label(w, "gainLockLabel", false);
    gridLayout_4->addWidget(gainLockLabel, 4, 0);
    gainLockCheckBox = named(new NQUCheckBox(w), "gainLockCheckBox");
    gridLayout_4->addWidget(gainLockCheckBox, 4, 1);

    // Colour settings
    colorsSectionWidget = section(view, "gridLayout_8", gridLayout_8, colorsSectionCheckbox, "colorsSectionCheckbox",
                                  "colorsSectionWidget", colorSectionGridLayout, "colorSectionGridLayout", false);
    w = colorsSectionWidget;
    colorSectionGridLayout->setVerticalSpacing(4);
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
    for (QLabel* l : {generalColorLabel, muteColorLabel, gainReductionColorLabel}) {
        l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        colorSectionGridLayout->addWidget(l, 0, column++);
    }
    column = 0;
    for (NVTSColorButton* b : {xlrGeneralColorButton, xlrMuteColorButton, xlrGainReductionColorButton}) {
        b->setMaximumWidth(60);
        b->setText(QString());
        colorSectionGridLayout->addWidget(b, 1, column++);
    }

    // Bottom
    saveSettingsSectionLabel = named(new QLabel(view), "saveSettingsSectionLabel");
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
    lowerButtonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    removeButton = named(new NVTSIconAndTextButton(view), "removeButton");
    lowerButtonLayout->addWidget(removeButton);
    verticalLayout->addLayout(lowerButtonLayout);

    retranslateUi(view);
}

void Ui_MicSettingsView::retranslateUi(QWidget* view)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("MicSettingsView", text); };
    view->setWindowTitle(tr("Form"));
    generalSectionCheckBox->setText(tr("General"));
    buttonUpdateFirmware->setText(tr("Update Firmware\u2026"));
    labelLatestFirmware->setText(tr(" now available)"));
    sampleRateLabel->setText(tr("Sample Rate:"));
    ledDirectionLabel->setText(tr("LED Direction:"));
    dialFunctionLabel->setText(tr("Dial Function:"));
    firmwareUpdateLabel->setText(tr("Firmware:"));
    micSectionNameLabel->setText(tr("Name:"));
    ledBrightnessLabel->setText(tr("LED Brightness:"));
    inputSectionCheckBox->setText(tr("Device Input"));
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
    lowcutCheckBox->setToolTip(tr("Removes low frequencies when enabled. Recommended when talking\ninto the Cirro "
                                  "device from a distance greater than 0.5m."));
    lowcutCheckBox->setText(tr("Enhanced Lowcut Filter"));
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
