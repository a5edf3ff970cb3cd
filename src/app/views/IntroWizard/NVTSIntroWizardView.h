// The intro wizard, a content of the main window: BACK, page dots and NEXT above five pages,
// and a marker pointing at the control to use next. Choosing a monitor output and adding a
// first channel move it on; NEXT on the channel pages finishes it. Building it resets the
// active configuration to the controller's defaults.
// Threads: GUI thread only.
#pragma once

#include "app/views/IntroWizard/NVTSIntroWizardState.h"
#include "app/widgets/NVTSMainWindowContentView.h"

#include <QPoint>

#include <memory>
#include <string>

using NVAVUTF8String = std::string;

class NVTSApplicationController;
class NVTSChannelListWidget;
class NVTSEngineConfigurationManager;
class NVTSIconAndTextButton;
class NVTSIntroWizardPageAddFirstChannel;
class NVTSIntroWizardPageAllChannels;
class NVTSIntroWizardPageRouteAudio;
class NVTSIntroWizardPageSelectOutput;
class NVTSIntroWizardPageWelcome;
class NVTSMonitoringManager;
class NVTSOutputSectionView;
class NVTSWizardHighlightAnimation;
class NVTSWizardPageNumberView;
class QStackedWidget;

// Pages, buttons and highlight are held as raw pointers or looked up, and owned through Qt's
// parent chain; the wizard's progress lives in mState, which the public accessor exposes
// read-only.
class NVTSIntroWizardView : public NVTSMainWindowContentView {
    Q_OBJECT
public:
    // The manager is kept; monitoring goes only to the pages, and the controller is used only
    // during construction.
    NVTSIntroWizardView(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                        std::shared_ptr<NVTSMonitoringManager> monitoring,
                        std::weak_ptr<NVTSApplicationController> controller, QWidget* parent = nullptr);
    ~NVTSIntroWizardView() override;

    // The page accessors look in the stack on each call and can return null.
    NVTSIntroWizardPageWelcome* welcomePage() const;
    NVTSIntroWizardPageSelectOutput* selectOutputPage() const;
    NVTSIntroWizardPageAddFirstChannel* addFirstChannelPage() const;
    NVTSIntroWizardPageAllChannels* allChannelsPage() const;
    NVTSIntroWizardPageRouteAudio* routeAudioPage() const;
    // This and the next two follow the current page and are null on pages without such a part.
    NVTSChannelListWidget* channelListWidget() const;
    NVTSOutputSectionView* outputSection() const;
    QWidget* localOutputButton() const;
    // target must be non-null and one of the controls that the wizard highlights; otherwise an
    // error is logged and (0, 0) comes back.
    QPoint getPositionForHighlight(QWidget* target) const;

    const NVTSIntroWizardState& state() const { return mState; }
    NVTSWizardHighlightAnimation* highlightAnimation() const { return mHighlight; }
    NVTSIconAndTextButton* backButton() const { return mBack; }
    NVTSIconAndTextButton* nextButton() const { return mNext; }
    NVTSWizardPageNumberView* pageNumberView() const { return mPageNumber; }
    QStackedWidget* stackedWidget() const { return mStack; }

    // The callbacks below fan out to the lists or sections in the pages. Those for a changed
    // configuration, a changed or added output and an added input may also update the wizard's
    // progress.
    void MixerConfigChanged() override;
    void didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume) override;
    void didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted) override;
    void hardwareDidChange(const std::string& inputID, const std::string& key) override;
    void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID) override;
    void didAddOutputWithIdentifier(unsigned long index, const std::string& outputID) override;
    void didAddInputWithIdentifier(unsigned long index, const std::string& inputID) override;
    void didRemoveInputWithIdentifier(unsigned long index, const std::string& inputID) override;

signals:
    // Emitted when the next page is asked for on AddFirstChannel or later; the wizard does not
    // close itself.
    void wizardFinished();
    void showSystemSoundSettingsButtonClicked();
    void updateFirmwareClicked(const NVAVUTF8String& inInputIdentifier, bool inUseFileDialog);

public slots:
    void showNextPage();
    void showPreviousPage();

private:
    void setupUI();
    void setupNavigationButton(NVTSIconAndTextButton* button, Qt::AlignmentFlag alignment, const char* icon);
    void setupConnections();
    // Brings the widgets in line with mState; call it after each change there.
    void updateUIForCurrentState();
    void updatePageIndicator();
    void showHighlightAnimation();
    void checkOutputSelected();
    void checkFirstChannelAdded();
    // Channel lists come from both channel pages, shown or not; output sections other than
    // SelectOutput's only while visible.
    std::vector<NVTSChannelListWidget*> channelLists() const;
    std::vector<NVTSOutputSectionView*> visibleOutputSections() const;

    std::shared_ptr<NVTSEngineConfigurationManager> mManager;
    // Its two flags are only ever set, never reset, in the wizard's lifetime.
    NVTSIntroWizardState mState;
    NVTSWizardHighlightAnimation* mHighlight = nullptr;
    NVTSIconAndTextButton* mBack = nullptr;
    NVTSIconAndTextButton* mNext = nullptr;
    NVTSWizardPageNumberView* mPageNumber = nullptr;
    QStackedWidget* mStack = nullptr;
};
