// The form of the microphone settings popover: five sections (title check box, then the section
// panel), the save label and the button row. Object names equal the member names; style sheets
// and the controller address them.
// Threads: GUI thread.
#pragma once

#include "app/popovers/NVTSMicSettingsSectionView.h"
#include "app/widgets/NVTSClipboardLabel.h"
#include "app/widgets/NVTSCollapseCheckbox.h"
#include "app/widgets/NVTSColorButton.h"
#include "app/widgets/NVTSGainIndicatorView.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSLevelmeterHStereo.h"
#include "app/widgets/NVTSLineEdit.h"
#include "app/widgets/NVTSMenuButton.h"
#include "style/widgets/CheckBox.h"
#include "style/widgets/RadioButton.h"
#include "style/widgets/Slider.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

// Holds pointers to the popover's widgets and layouts, with the helpers that create them on the
// view handed to setupUi. The members start as null, so they may be used only once setupUi has
// run. The private helpers share the work: section() sets up a section's title, check box, panel
// and grid, row(), slider() and label() make the parts inside, and named() and at() hand back
// their argument so that creating, naming and placing can form one expression. The struct has no
// destructor and deletes nothing, so the widgets live through their Qt parents.
struct Ui_MicSettingsView {
    QVBoxLayout* verticalLayout = nullptr;
    // General
    QGridLayout* generalLabelLayout = nullptr;
    NVTSCollapseCheckbox* generalSectionCheckBox = nullptr;
    NVTSMicSettingsSectionView* generalSectionWidget = nullptr;
    // The section's inner grid. Numbers in the grid names do not follow the order of the sections:
    // this one is gridLayout_2, the next is gridLayout, then 3 and 4, while 5 to 8 are the title
    // grids of the second to fifth section.
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* micSectionNameLabel = nullptr;
    NVTSLineEdit* nameTextField = nullptr;
    QLabel* firmwareUpdateLabel = nullptr;
    NVTSClipboardLabel* firmwareVersionClipboardLabel = nullptr;
    // This widget and the layout after it match what row() produces: the widget comes back through
    // the reference, the layout as the return value.
    QWidget* firmwareUpdateWidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    NVTSIconAndTextButton* buttonUpdateFirmware = nullptr;
    QLabel* labelLatestFirmware = nullptr;
    QLabel* sampleRateLabel = nullptr;
    NVTSMenuButton* sampleRatePopup = nullptr;
    QLabel* dialFunctionLabel = nullptr;
    NVTSMenuButton* dialFunctionPopup = nullptr;
    QLabel* ledDirectionLabel = nullptr;
    NVTSMenuButton* ledDirectionPopup = nullptr;
    QLabel* ledBrightnessLabel = nullptr;
    NQUSlider* sliderLedBrightness = nullptr;
    // Device input
    QGridLayout* gridLayout_5 = nullptr;
    NVTSCollapseCheckbox* inputSectionCheckBox = nullptr;
    NVTSMicSettingsSectionView* inputSectionWidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* inputLevelLabel = nullptr;
    NVTSLevelmeterHStereo* levelmeter = nullptr;
    QLabel* gainLabel = nullptr;
    NQUSlider* sliderGain = nullptr;
    NVTSGainIndicatorView* gainIndicator = nullptr;
    QLabel* polarizationLabel = nullptr;
    NQUSlider* polarizationSlider = nullptr;
    QWidget* polarizationWidget = nullptr;
    QHBoxLayout* polarizationIconLayout = nullptr;
    QLabel* polarizationIconLeft = nullptr;
    QLabel* polarizationIconCenter = nullptr;
    QLabel* polarizationIconRight = nullptr;
    QLabel* phantomPowerLabel = nullptr;
    NQUCheckBox* phantomPowerCheckBox = nullptr;
    // Headphone jack
    QGridLayout* gridLayout_6 = nullptr;
    // Spelled Checkbox here and in the two sections below, but CheckBox in the two above. Qt
    // compares object names case-sensitively, so selectors and lookups must keep the exact
    // spelling.
    NVTSCollapseCheckbox* audioJackSectionCheckbox = nullptr;
    NVTSMicSettingsSectionView* audioJackSectionWidget = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QLabel* outputVolumeLabel = nullptr;
    NQUSlider* sliderVolume = nullptr;
    QLabel* micPCLabel = nullptr;
    NQUSlider* sliderDirectMonitorVolume = nullptr;
    QWidget* widget_2 = nullptr;
    QHBoxLayout* ratioIconLayout_3 = nullptr;
    QLabel* labelDirectMonitorVolumeLeft = nullptr;
    QLabel* labelDirectMonitorVolumeRight = nullptr;
    NQUCheckBox* lowImpedanceModeCheckBox = nullptr;
    // Audio enhancements
    QGridLayout* gridLayout_7 = nullptr;
    NVTSCollapseCheckbox* enhancementsSectionCheckbox = nullptr;
    NVTSMicSettingsSectionView* enhancementsSectionWidget = nullptr;
    QGridLayout* gridLayout_4 = nullptr;
    QLabel* lowcutLabel = nullptr;
    NQUCheckBox* lowcutCheckBox = nullptr;
    QLabel* xlrLowcutLabel = nullptr;
    QWidget* xlrLowcutWidget = nullptr;
    QHBoxLayout* xlrLowcutLayout = nullptr;
    NQURadioButton* xlrLowcutOff = nullptr;
    NQURadioButton* xlrLowcut80 = nullptr;
    NQURadioButton* xlrLowcut120 = nullptr;
    QLabel* peakveilLabel = nullptr;
    NQUCheckBox* peakveilCheckBox = nullptr;
    NQUCheckBox* peakveilIndicatorCheckBox = nullptr;
    QLabel* gainLockLabel = nullptr;
    NQUCheckBox* gainLockCheckBox = nullptr;
    // Colour settings
    QGridLayout* gridLayout_8 = nullptr;
    NVTSCollapseCheckbox* colorsSectionCheckbox = nullptr;
    NVTSMicSettingsSectionView* colorsSectionWidget = nullptr;
    QGridLayout* colorSectionGridLayout = nullptr;
    QLabel* generalColorLabel = nullptr;
    QLabel* muteColorLabel = nullptr;
    QLabel* gainReductionColorLabel = nullptr;
    NVTSColorButton* xlrGeneralColorButton = nullptr;
    NVTSColorButton* xlrMuteColorButton = nullptr;
    NVTSColorButton* xlrGainReductionColorButton = nullptr;
    // Bottom
    QLabel* saveSettingsSectionLabel = nullptr;
    QHBoxLayout* lowerButtonLayout = nullptr;
    NVTSIconAndTextButton* saveSettingsButton = nullptr;
    NVTSIconAndTextButton* removeButton = nullptr;

    void setupUi(QWidget* view);
    // Works on widgets that already exist, so setupUi must come first; being separate, it can set
    // the texts again when the language changes.
    void retranslateUi(QWidget* view);

private:
    // Returns the pointer with its own type, so the result can go straight into a member without a
    // cast. The name is read as Latin-1.
    template <typename T>
    static T* named(T* object, const char* name)
    {
        object->setObjectName(QString::fromLatin1(name));
        return object;
    }
    // Adds the widget to the grid's cell and hands it back.
    template <typename T>
    static T* at(QGridLayout* grid, int row, int column, T* widget)
    {
        // addWidget does not replace what a cell already holds, so two calls with the same row and
        // column make the widgets overlap.
        grid->addWidget(widget, row, column);
        return widget;
    }
    static QLabel* label(QWidget* parent, const char* name, bool rightAligned = true);
    // A horizontal slider from 0 to maximum.
    static NQUSlider* slider(QWidget* parent, const char* name, int maximum = 100);
    // A plain widget holding a row without margins; returns the row.
    static QHBoxLayout* row(QWidget* parent, const char* widgetName, QWidget*& widget, const char* rowName);
    // Returns the section panel and writes the title grid, the check box and the inner grid
    // through the pointer references, so one call yields the four leading members of a section.
    NVTSMicSettingsSectionView* section(QWidget* view, const char* titleLayout, QGridLayout*& title,
                                        NVTSCollapseCheckbox*& box, const char* boxName, const char* sectionName,
                                        QGridLayout*& grid, const char* gridName, bool columns);
};
