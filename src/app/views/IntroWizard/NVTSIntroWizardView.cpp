/*
 * Runs the intro wizard as a stack of five pages steered by one NVTSIntroWizardState. Button
 * clicks and configuration callbacks change mState first and then call updateUIForCurrentState,
 * which derives the buttons, the shown page, the page dots and the highlight from it. Callbacks
 * are also handed down to the channel lists and output sections inside the pages, and two checks
 * after them notice the first chosen output and the first added channel. Pages are found by stack
 * index, so the stack order has to match the state's Page values.
 */
#include "app/views/IntroWizard/NVTSIntroWizardView.h"

#include "app/controller/NVTSApplicationController.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageAddFirstChannel.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageAllChannels.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageRouteAudio.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageSelectOutput.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageWelcome.h"
#include "app/views/IntroWizard/NVTSWizardHighlightAnimation.h"
#include "app/views/IntroWizard/NVTSWizardPageNumberView.h"
#include "app/views/NVTSOverlayButtons.h"
#include "app/views/NVTSOutputSectionView.h"
#include "app/widgets/NVTSAddChannelCell.h"
#include "app/widgets/NVTSChannelListWidget.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSWidget.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

NPL_DBG_MODULE("NVTSIntroWizardView");

namespace {
QString WizardTr(const char* text) { return QCoreApplication::translate("NVTSIntroWizardView", text); }
}  // namespace

// Order matters: setupUI and setupConnections look the pages up in mStack, so the stack is filled
// before them, and updateUIForCurrentState comes last because it needs all the widgets.
NVTSIntroWizardView::NVTSIntroWizardView(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                         std::shared_ptr<NVTSMonitoringManager> monitoring,
                                         std::weak_ptr<NVTSApplicationController> controller, QWidget* parent)
    : NVTSMainWindowContentView(parent), mManager(std::move(manager)) {
    // The callback is handed over before mStack and the buttons exist. getPositionForHighlight
    // reads them, so no highlight may be placed until the constructor has built them.
    mHighlight = new NVTSWizardHighlightAnimation(
        QSize(32, 32), [this](QWidget* target) { return getPositionForHighlight(target); }, this);
    // The controller is held weakly; if it is already gone, the reset is skipped.
    if (auto locked = controller.lock()) locked->LoadDefaultConfiguration(true);

    if (objectName().isEmpty()) setObjectName("NVTSIntroWizardView");
    resize(869, 459);
    auto* top = new QVBoxLayout(this);
    top->setObjectName("verticalLayoutTop");
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);
    auto* navigation = new QWidget(this);
    navigation->setObjectName("navigartionWidget");
    auto* bar = new QHBoxLayout(navigation);
    bar->setObjectName("horizontalLayout_2");
    const QMargins margins = bar->contentsMargins();
    bar->setContentsMargins(8, margins.top(), 8, margins.bottom());
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    mBack = new NVTSIconAndTextButton(WizardTr("BACK"), navigation);
    mBack->setObjectName("buttonBack");
    mBack->setFont(bold);
    bar->addWidget(mBack, 0, Qt::AlignLeft | Qt::AlignVCenter);
    mPageNumber = new NVTSWizardPageNumberView(QStringLiteral("1"), navigation);
    mPageNumber->setObjectName("pageNumberView");
    QFont small = font();
    small.setPointSize(12);
    mPageNumber->setFont(small);
    bar->addWidget(mPageNumber, 0, Qt::AlignHCenter);
    mNext = new NVTSIconAndTextButton(WizardTr("NEXT"), navigation);
    mNext->setObjectName("buttonNext");
    mNext->setFont(bold);
    bar->addWidget(mNext, 0, Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(navigation, 0, Qt::AlignVCenter);
    mStack = new QStackedWidget(this);
    mStack->setObjectName("stackedWidget");
    top->addWidget(mStack);

    if (mStack->count() == 0) {
        // Each page takes the index of its Page value, Welcome 0 to RouteAudio 4, so a new page
        // needs both places changed together. addWidget makes the stack the owner. mManager is
        // passed because manager was already moved from.
        mStack->addWidget(new NVTSIntroWizardPageWelcome());
        mStack->addWidget(new NVTSIntroWizardPageSelectOutput(mManager, monitoring));
        mStack->addWidget(new NVTSIntroWizardPageAddFirstChannel(mManager, monitoring));
        mStack->addWidget(new NVTSIntroWizardPageAllChannels(mManager, monitoring));
        mStack->addWidget(new NVTSIntroWizardPageRouteAudio());
    }
    setupUI();
    setupConnections();
    updateUIForCurrentState();
}

NVTSIntroWizardView::~NVTSIntroWizardView() = default;

// Called for BACK with AlignLeft and for NEXT with AlignRight; any value other than AlignLeft puts
// the icon on the right. Both buttons are hidden on some pages, and the retained size keeps the
// bar's layout steady then.
void NVTSIntroWizardView::setupNavigationButton(NVTSIconAndTextButton* button, Qt::AlignmentFlag alignment,
                                                const char* icon) {
    NVTSWidget::setRetainSizeWhenHiddenOfWidget(button);
    button->setLightMode(true);
    button->setSVGIconPath(QString::fromStdString(NVQTRetinaSupport::GetNormalImageStr(icon, ":/images", "svg")));
    button->setIconAlignment(alignment == Qt::AlignLeft ? NVTSIconAndTextButton::IconLeft
                                                        : NVTSIconAndTextButton::IconRight);
    button->setTextAlignment(alignment);
}

void NVTSIntroWizardView::setupUI() {
    setProperty("nqss-override", QStringLiteral("NVTSIntroWizardView"));
    for (NVTSOutputSectionView* section :
         {selectOutputPage() ? selectOutputPage()->outputSection() : nullptr,
          addFirstChannelPage() ? addFirstChannelPage()->outputSection() : nullptr,
          allChannelsPage() ? allChannelsPage()->outputSection() : nullptr})
        if (section) section->hideStreamSection();
    setupNavigationButton(mBack, Qt::AlignLeft, "wizard_left");
    setupNavigationButton(mNext, Qt::AlignRight, "wizard_right");
    // Two dots serve these pages: index 0 for SelectOutput, index 1 for both channel pages.
    mPageNumber->setNumberOfPages(2);
    mPageNumber->setCurrentPage(0);
}

void NVTSIntroWizardView::setupConnections() {
    using C = NVQTSafeConnect;
    if (auto* page = routeAudioPage()) {
        C::SafeConnect(page, &NVTSIntroWizardPageRouteAudio::showSystemSoundSettingsButtonClicked, this,
                       &NVTSIntroWizardView::showSystemSoundSettingsButtonClicked);
        C::SafeConnect(page, &NVTSIntroWizardPageRouteAudio::clickedDone, this, &NVTSIntroWizardView::showNextPage);
    }
    C::SafeConnect(mNext, &QAbstractButton::clicked, this, &NVTSIntroWizardView::showNextPage);
    C::SafeConnect(mBack, &QAbstractButton::clicked, this, &NVTSIntroWizardView::showPreviousPage);
    if (auto* page = welcomePage())
        C::SafeConnect(page, &NVTSIntroWizardPageWelcome::clickedGetStarted, this, &NVTSIntroWizardView::showNextPage);
    if (auto* page = addFirstChannelPage())
        C::SafeConnect(page, &NVTSIntroWizardPageAddFirstChannel::updateFirmwareClicked, this,
                       &NVTSIntroWizardView::updateFirmwareClicked);
    if (auto* page = allChannelsPage())
        C::SafeConnect(page, &NVTSIntroWizardPageAllChannels::updateFirmwareClicked, this,
                       &NVTSIntroWizardView::updateFirmwareClicked);
    // The signal is recorded against the page and flags held at that moment, which is what
    // highlightHidden() later compares.
    C::SafeConnect(mHighlight, &NVTSWizardHighlightAnimation::hiddenHighlightAnimation, this,
                   [this] { mState.setHighlightHidden(); });
}

// These five lookups give null when the index holds no widget or one of another class, so callers
// test the result.
NVTSIntroWizardPageWelcome* NVTSIntroWizardView::welcomePage() const {
    return qobject_cast<NVTSIntroWizardPageWelcome*>(mStack->widget(NVTSIntroWizardState::Welcome));
}
NVTSIntroWizardPageSelectOutput* NVTSIntroWizardView::selectOutputPage() const {
    return qobject_cast<NVTSIntroWizardPageSelectOutput*>(mStack->widget(NVTSIntroWizardState::SelectOutput));
}
NVTSIntroWizardPageAddFirstChannel* NVTSIntroWizardView::addFirstChannelPage() const {
    return qobject_cast<NVTSIntroWizardPageAddFirstChannel*>(mStack->widget(NVTSIntroWizardState::AddFirstChannel));
}
NVTSIntroWizardPageAllChannels* NVTSIntroWizardView::allChannelsPage() const {
    return qobject_cast<NVTSIntroWizardPageAllChannels*>(mStack->widget(NVTSIntroWizardState::AllChannels));
}
NVTSIntroWizardPageRouteAudio* NVTSIntroWizardView::routeAudioPage() const {
    return qobject_cast<NVTSIntroWizardPageRouteAudio*>(mStack->widget(NVTSIntroWizardState::RouteAudio));
}

// Answers for the current page only; channelLists() gives the lists of both channel pages.
NVTSChannelListWidget* NVTSIntroWizardView::channelListWidget() const {
    if (mState.page() == NVTSIntroWizardState::AllChannels && allChannelsPage())
        return allChannelsPage()->channelListWidget();
    if (mState.page() == NVTSIntroWizardState::AddFirstChannel && addFirstChannelPage())
        return addFirstChannelPage()->channelListWidget();
    return nullptr;
}

NVTSOutputSectionView* NVTSIntroWizardView::outputSection() const {
    switch (mState.page()) {
    case NVTSIntroWizardState::AllChannels: return allChannelsPage() ? allChannelsPage()->outputSection() : nullptr;
    case NVTSIntroWizardState::AddFirstChannel:
        return addFirstChannelPage() ? addFirstChannelPage()->outputSection() : nullptr;
    case NVTSIntroWizardState::SelectOutput: return selectOutputPage() ? selectOutputPage()->outputSection() : nullptr;
    default: return nullptr;
    }
}

QWidget* NVTSIntroWizardView::localOutputButton() const {
    NVTSOutputSectionView* section = outputSection();
    return section ? static_cast<QWidget*>(section->localOutputButton()) : nullptr;
}

// Both lists are returned whichever page is showing, so a hidden page stays in step with the
// configuration.
std::vector<NVTSChannelListWidget*> NVTSIntroWizardView::channelLists() const {
    std::vector<NVTSChannelListWidget*> lists;
    if (auto* page = addFirstChannelPage(); page && page->channelListWidget()) lists.push_back(page->channelListWidget());
    if (auto* page = allChannelsPage(); page && page->channelListWidget()) lists.push_back(page->channelListWidget());
    return lists;
}

// The SelectOutput section is included even while hidden; the other two only while isVisible(),
// which needs their page to be current and the window shown. Those left out get updateView() when
// their page comes up.
std::vector<NVTSOutputSectionView*> NVTSIntroWizardView::visibleOutputSections() const {
    std::vector<NVTSOutputSectionView*> sections;
    if (auto* page = selectOutputPage(); page && page->outputSection()) sections.push_back(page->outputSection());
    if (auto* page = addFirstChannelPage(); page && page->outputSection() && page->outputSection()->isVisible())
        sections.push_back(page->outputSection());
    if (auto* page = allChannelsPage(); page && page->outputSection() && page->outputSection()->isVisible())
        sections.push_back(page->outputSection());
    return sections;
}

// From Welcome it goes to SelectOutput, and from there to AddFirstChannel, or to AllChannels if an
// input was added earlier. From AddFirstChannel on, it emits wizardFinished and leaves the page
// unchanged, so another call emits again.
void NVTSIntroWizardView::showNextPage() {
    if (mState.page() >= NVTSIntroWizardState::AddFirstChannel) {
        emit wizardFinished();
        return;
    }
    mState.nextPage();
    updateUIForCurrentState();
}

// SelectOutput is the earliest page that BACK reaches. From AllChannels with an input added, the
// step is 3 to 1, past AddFirstChannel.
void NVTSIntroWizardView::showPreviousPage() {
    if (mState.page() == NVTSIntroWizardState::SelectOutput) {
        NPL_ERR("Can not go back on first page");
        return;
    }
    mState.previousPage();
    updateUIForCurrentState();
}

// Must run after every change to mState. The old highlight is taken down first, and the new one is
// placed last because its choice depends on NEXT being visible and its position on the final page.
void NVTSIntroWizardView::updateUIForCurrentState() {
    const int page = mState.page();
    mHighlight->hideHighlightAnimation();
    mBack->setVisible(page >= NVTSIntroWizardState::AddFirstChannel);
    mNext->setVisible(page >= NVTSIntroWizardState::SelectOutput);
    // On SelectOutput, NEXT is visible but stays disabled until a monitor output has been chosen.
    mNext->setEnabled(page >= NVTSIntroWizardState::SelectOutput && mState.outputSelected());
    mStack->setCurrentIndex(page);
    if (page >= NVTSIntroWizardState::SelectOutput && selectOutputPage())
        selectOutputPage()->setHeaderAndTextEnabled(!mState.outputSelected());
    updatePageIndicator();
    // Follows setCurrentIndex, since the visibility of a section depends on which page is current.
    for (NVTSOutputSectionView* section : visibleOutputSections()) {
        section->updateView();
        section->setDeviceIconHidden(page < NVTSIntroWizardState::SelectOutput || !mState.outputSelected());
    }
    showHighlightAnimation();
}

// show() is called only for SelectOutput; the later pages rely on having been reached through it.
void NVTSIntroWizardView::updatePageIndicator() {
    switch (mState.page()) {
    case NVTSIntroWizardState::Welcome: mPageNumber->hide(); break;
    case NVTSIntroWizardState::SelectOutput:
        mPageNumber->show();
        mPageNumber->setCurrentPage(0);
        break;
    case NVTSIntroWizardState::AddFirstChannel:
    case NVTSIntroWizardState::AllChannels: mPageNumber->setCurrentPage(1); break;
    case NVTSIntroWizardState::RouteAudio: mPageNumber->setCurrentPage(2); break;
    default: break;
    }
}

// Picks one target per page and does nothing if the user already hid the highlight in this state.
// Welcome and AllChannels have no target.
void NVTSIntroWizardView::showHighlightAnimation() {
    if (mState.highlightHidden()) return;
    QWidget* target = nullptr;
    switch (mState.page()) {
    case NVTSIntroWizardState::RouteAudio:
        if (routeAudioPage()) target = static_cast<QWidget*>(routeAudioPage()->soundSettingsButton());
        break;
    case NVTSIntroWizardState::AddFirstChannel:
        if (addFirstChannelPage() && addFirstChannelPage()->channelListWidget())
            target = static_cast<QWidget*>(addFirstChannelPage()->channelListWidget()->getAddInputWidget());
        break;
    case NVTSIntroWizardState::SelectOutput:
        // Before a choice the highlight points at the output button, afterwards at NEXT;
        // highlightHidden() treats these as separate, so hiding the first does not suppress the
        // second.
        if (mState.outputSelected()) {
            if (mNext->isVisible()) target = mNext;
        } else {
            target = localOutputButton();
        }
        break;
    default: break;
    }
    if (target) mHighlight->showHighlightAnimation(target);
}

// Gives the highlight's top-left corner relative to this view. The target is matched by pointer
// against the known controls; an unknown one logs an error and yields (0, 0).
QPoint NVTSIntroWizardView::getPositionForHighlight(QWidget* target) const {
    if (!target) {
        NPL_ERR("Could not find widget for null target");
        return {};
    }
    const QPoint origin = NVTSWidget::getRelativePosition(this, target);
    const QSize highlight = mHighlight ? mHighlight->size() : QSize(-1, -1);
    const int tw = target->width(), th = target->height(), hw = highlight.width(), hh = highlight.height();
    // Centres the highlight vertically: a target 40 high with a highlight 32 high gives an offset
    // of 4, and a target 20 high gives -6.
    const int y = origin.y() + (th - hh) / 2;
    if (target == localOutputButton()) return {origin.x() + tw, y};
    // Sits left of NEXT with a gap of 3; a button at x 800 and a highlight 32 wide give 765.
    if (target == mNext) return {origin.x() - hw - 3, y};
    NVTSChannelListWidget* list = addFirstChannelPage() ? addFirstChannelPage()->channelListWidget() : nullptr;
    if (list && target == static_cast<QWidget*>(list->getAddInputWidget())) {
        const int iw = list->getAddInputWidget()->indexWidth();
        // Puts the highlight's centre at (3 * tw + iw) / 4, halfway between the middle of the span
        // from iw to tw and the right edge. With tw 400, iw 40 and hw 32 the middle is 220, the
        // centre 310 and the left edge 294.
        return {origin.x() + (3 * tw + iw - 2 * hw) / 4, y};
    }
    if (routeAudioPage() && target == static_cast<QWidget*>(routeAudioPage()->soundSettingsButton()))
        return {origin.x() + tw + 3, y};
    NPL_ERR("Could not find widget for target from animator");
    return {};
}

// Acts once: the flag is never cleared, so later changes of output return at the first line. The
// flag is set before the refresh, which reads it to enable NEXT and move the highlight.
void NVTSIntroWizardView::checkOutputSelected() {
    if (mState.page() != NVTSIntroWizardState::SelectOutput || mState.outputSelected()) return;
    auto configuration = mManager ? mManager->GetActiveConfiguration() : nullptr;
    if (!configuration || configuration->GetOutputIDForMixerID(NVTSSharedNames::kMixIDMonitor).empty()) return;
    mState.userDidSelectOutput();
    updateUIForCurrentState();
    if (auto* page = selectOutputPage(); page && page->outputSection())
        page->outputSection()->setLocalUIEnabledExceptDeviceSelection(true);
}

// Works only on AddFirstChannel, and moves the wizard to AllChannels without a click.
// MixerConfigChanged and didAddInputWithIdentifier may both follow from one added channel; the
// page and flag test makes the later call return early.
void NVTSIntroWizardView::checkFirstChannelAdded() {
    if (mState.page() != NVTSIntroWizardState::AddFirstChannel || mState.inputAdded()) return;
    auto configuration = mManager ? mManager->GetActiveConfiguration() : nullptr;
    // One input is not enough: a count of 1 returns here, a count of 2 goes on.
    if (!configuration || configuration->getInputCount() < 2) return;
    mState.userDidAddInput();
    updateUIForCurrentState();
}

// The lists are repopulated before the check, because the check may switch the page to
// AllChannels.
void NVTSIntroWizardView::MixerConfigChanged() {
    for (NVTSChannelListWidget* list : channelLists()) list->populate();
    checkFirstChannelAdded();
}

void NVTSIntroWizardView::didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID,
                                                  double volume) {
    for (NVTSChannelListWidget* list : channelLists()) list->didChangeVolumeForInput(inputID, mixerID, volume);
}

void NVTSIntroWizardView::didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted) {
    for (NVTSChannelListWidget* list : channelLists()) list->didChangeMuteForInput(inputID, mixerID, muted);
}

void NVTSIntroWizardView::hardwareDidChange(const std::string& inputID, const std::string& key) {
    for (NVTSChannelListWidget* list : channelLists()) list->hardwareDidChangeForInput(inputID, key);
}

void NVTSIntroWizardView::didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID) {
    for (NVTSOutputSectionView* section : visibleOutputSections())
        section->didChangeMixerToOutputWithID(mixerID, outputID);
    checkOutputSelected();
}

void NVTSIntroWizardView::didAddOutputWithIdentifier(unsigned long index, const std::string& outputID) {
    for (NVTSOutputSectionView* section : visibleOutputSections()) section->didAddOutputWithIdentifier(index, outputID);
    checkOutputSelected();
}

void NVTSIntroWizardView::didAddInputWithIdentifier(unsigned long index, const std::string& inputID) {
    for (NVTSChannelListWidget* list : channelLists()) list->insertInputWithIdentifier(inputID, index);
    checkFirstChannelAdded();
}

// Does not touch mState: once an input was added, the wizard still counts it as added after its
// removal.
void NVTSIntroWizardView::didRemoveInputWithIdentifier(unsigned long index, const std::string& inputID) {
    for (NVTSChannelListWidget* list : channelLists()) list->removeInputWithIdentifier(inputID, index);
}
