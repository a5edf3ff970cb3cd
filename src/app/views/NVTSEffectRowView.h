// One row of the effect list: the effect's enable button and name and, while the mouse is over
// the row, its delete and open buttons. Enable and open go to the effects popover by signal;
// delete runs here (confirmation, closing the editor window, removal through the manager).
// Threads: GUI thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class NVTSEffectsSettingViewController;
class NVTSEngineConfigurationManager;
class NVTSFilterConfiguration;
class NVTSImageButton;
class NVTSInputConfiguration;
class QHBoxLayout;
class QLabel;
class QTimer;

struct Ui_EffectRowView {
    QHBoxLayout* horizontalLayout_2 = nullptr;
    NVTSImageButton* enableEffectButton = nullptr;
    QLabel* effectsLabel = nullptr;
    NVTSImageButton* removeEffectButton = nullptr;
    NVTSImageButton* openEffectButton = nullptr;
};

class NVTSEffectRowView : public QWidget {
    Q_OBJECT
public:
    NVTSEffectRowView(std::shared_ptr<NVTSEngineConfigurationManager> configManager,
                      std::shared_ptr<NVTSInputConfiguration> channel,
                      NVTSEffectsSettingViewController* effectsPopover, QWidget* parent);
    ~NVTSEffectRowView() override;

    void setupUI();
    void setupEnableEffectButton();
    void setupActionButton(NVTSImageButton* button, const QString& imageName, const QSize& size);
    void setupConnections();
    void setFilterConfig(std::shared_ptr<NVTSFilterConfiguration> filterConfig);
    void updateUI();
    void setHighlighted(bool highlighted);

    static void deleteFilterWithConfigID(std::shared_ptr<NVTSEngineConfigurationManager> configManager,
                                         std::shared_ptr<NVTSInputConfiguration> channel, const QString& filterConfigID);
    static int showRemoveEffectWarningAlert(const QString& effectName);
    // Every row shown anywhere reads its effect's state again (an effect host became ready,
    // could not prepare its effect or faulted; a plug-in scan ended). GUI thread.
    static void updateEveryRow();

    // Read directly by the effect list.
    std::shared_ptr<NVTSFilterConfiguration> filterConfig;

    const Ui_EffectRowView* form() const { return ui; }

Q_SIGNALS:
    void openEffectButtonClicked();
    void enableEffectButtonClicked(bool enabled);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void deleteTriggered();

    Ui_EffectRowView* ui = nullptr;
    std::shared_ptr<NVTSEngineConfigurationManager> configManager;
    std::shared_ptr<NVTSInputConfiguration> channel;
    QPointer<NVTSEffectsSettingViewController> effectsPopover;
};
