// The speech-enhancement panel of the effects popover: a switch, a strength slider from "Weak"
// to "Strong" and a help link. Passive: it shows what its owner sets and reports only the
// user's own changes.
// Threads: GUI thread.
#pragma once

#include <QMetaObject>
#include <QWidget>

class NQUSlider;
class NVTSImageButton;
class NVTSSwitch;
class QLabel;

struct Ui_NVTSDenoiseView {
    QWidget* dummyWidgetToMakeStylingWork = nullptr;
    QLabel* labelIcon = nullptr;
    QLabel* labelHeader = nullptr;
    NVTSImageButton* helpButton = nullptr;
    NVTSSwitch* switch_ = nullptr;
    QLabel* labelDescription = nullptr;
    QLabel* labelLogo = nullptr;
    NQUSlider* slider = nullptr;
    QLabel* labelWeak = nullptr;
    QLabel* labelStrong = nullptr;
};

class NVTSDenoiseView : public QWidget {
    Q_OBJECT
public:
    explicit NVTSDenoiseView(QWidget* parent = nullptr);
    ~NVTSDenoiseView() override;

    bool isPluginEnabled() const;
    void setIsPluginEnabled(bool enabled);
    int enhancementValue() const;
    void setEnhancementValue(int value);
    void processSwitchClicked(bool enabled);

    const Ui_NVTSDenoiseView* form() const { return ui; }

Q_SIGNALS:
    void isPluginEnabledChanged(bool enabled);
    void enhancementValueChanged(int value);

private:
    void setupLogo();
    void setupDescription();
    void setupHelpButton();
    void setupSlider();
    void setupSwitchClickedConnection();
    void setupSliderMovedConnection();

    Ui_NVTSDenoiseView* ui = nullptr;
    QMetaObject::Connection switchConnection;
    QMetaObject::Connection sliderConnection;
};
