/*
 * Shows the manager's input groups as a horizontal, scrollable row of cells, followed by a cell
 * for adding another. The configuration manager holds the order and number of groups; drags and
 * removals are passed to it, and populate, insertInputWithIdentifier and removeInputWithIdentifier
 * bring the row in line with it. Volume, mute, hardware, availability and filter changes are
 * routed by input identifier to the matching cell, and ignored when there is none. Two timers
 * serve the scrolling: one moves the view during a drag, the other hides the scroll bar after a
 * pause. Cells taken out of the row by a rebuild or an input's removal are destroyed through
 * deleteLater.
 */
#include "app/widgets/NVTSChannelListWidget.h"

#include "app/popovers/NVTSAddInputViewController.h"
#include "app/widgets/NVTSImageButton.h"

#include "app/widgets/NVTSAddChannelCell.h"
#include "app/widgets/NVTSChannelListCell.h"
#include "app/widgets/NVTSChannelListInputCell.h"
#include "app/widgets/NVTSInputChannelCell.h"
#include "app/widgets/NVTSListWidgetPrivate.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/StyleCore.h"
#include "style/widgets/ScrollBar.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

NPL_DBG_MODULE("NVTSChannelListWidget");

namespace {
constexpr int kHideScrollBarAfterMs = 2000;
constexpr uint64_t kMaximumChannels = 8;
}  // namespace

NVTSChannelListWidget::NVTSChannelListWidget(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                                             QWidget* parent)
    : QScrollArea(parent),
      m_listWidget(new NVTSListWidgetPrivate(this)),
      m_hideTimer(nullptr),
      m_autoScrollTimer(nullptr),
      m_configurationManager(std::move(configurationManager))
{
    // The order matters: setupUI creates the timers and installs the scroll bar that the two
    // connection steps then hook up.
    setupUI();
    setupConnection();
    setupScrollBarConnections();
}

NVTSChannelListWidget::~NVTSChannelListWidget()
{
    // Child widgets are destroyed only after this destructor's body has run. Without the
    // disconnect, the add cell's destroyed signal could still reach addInputWidgetDestroyed on a
    // partly destroyed object.
    QObject::disconnect(m_addInputWidgetConnection);
    m_hideTimer->stop();
    m_autoScrollTimer->stop();
    // The timers and the controller are created without a parent, so Qt's child cleanup does not
    // cover them.
    delete m_hideTimer;
    delete m_autoScrollTimer;
    delete m_addInputController.data();
    m_configurationManager.reset();
}

void NVTSChannelListWidget::setInputCellFactory(InputCellFactory factory)
{
    m_inputCellFactory = std::move(factory);
}

void NVTSChannelListWidget::setupUI()
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_listWidget, 0);
    // The stretch takes up the spare width, so a few cells stay at the left instead of spreading
    // out.
    layout->addStretch(1);
    setWidget(content);
    setWidgetResizable(true);
    auto* scrollBar = new NQUScrollBar(Qt::Horizontal, nullptr, NQUStyle::scrollBarsAutomatic);
    scrollBar->setObjectName(QStringLiteral("ListWidgetHorizontalScrollBar"));
    // The scroll area takes ownership and deletes its previous bar, so a pointer to the horizontal
    // bar fetched before this call would dangle.
    setHorizontalScrollBar(scrollBar);
    m_hideTimer = new QTimer;
    m_hideTimer->setSingleShot(true);
    m_autoScrollTimer = new QTimer;
    // About 60 steps a second; the pixels moved per tick come from updateAutoScroll.
    m_autoScrollTimer->setInterval(16);
}

void NVTSChannelListWidget::setupConnection()
{
    NVQTSafeConnect::SafeConnect(m_autoScrollTimer, &QTimer::timeout, this, [this] {
        // The bar clamps the value to its range, so scrolling stops by itself at either end.
        if (m_autoScrollStep != 0)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + m_autoScrollStep);
    });
    NVQTSafeConnect::SafeConnect(m_listWidget, &NVTSListWidgetPrivate::autoScroll, this,
                                 &NVTSChannelListWidget::setAutoScroll);
    NVQTSafeConnect::SafeConnect(m_listWidget, &NVTSListWidgetPrivate::dragMouseMove, this,
                                 &NVTSChannelListWidget::updateAutoScroll);
    NVQTSafeConnect::SafeConnect(m_listWidget, &NVTSListWidgetPrivate::itemsChanged, this,
                                 &NVTSChannelListWidget::widgetListChanged);
    NVQTSafeConnect::SafeConnect(m_listWidget, &NVTSListWidgetPrivate::itemMoved, this,
                                 &NVTSChannelListWidget::widgetMoved);
    NVQTSafeConnect::SafeConnect(m_hideTimer, &QTimer::timeout, this, &NVTSChannelListWidget::autoHideScrollbar);
}

void NVTSChannelListWidget::setupScrollBarConnections()
{
    QScrollBar* scrollBar = horizontalScrollBar();
    NVQTSafeConnect::SafeConnect(scrollBar, &QScrollBar::valueChanged, this, [this, scrollBar](int) {
        // Each value change restarts the countdown, so the bar hides two seconds after the last
        // movement. While the slider is held no countdown starts; its release does that instead.
        // Under any policy other than as-needed the bar is left alone.
        if (horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && m_hideTimer && !scrollBar->isSliderDown())
            m_hideTimer->start(kHideScrollBarAfterMs);
    });
    NVQTSafeConnect::SafeConnect(scrollBar, &QScrollBar::sliderPressed, this, [this] { m_hideTimer->stop(); });
    NVQTSafeConnect::SafeConnect(scrollBar, &QScrollBar::sliderReleased, this, [this] {
        if (horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
            m_hideTimer->start(kHideScrollBarAfterMs);
    });
}

void NVTSChannelListWidget::setAutoScroll(bool active)
{
    if (active)
        m_autoScrollTimer->start();
    else
        m_autoScrollTimer->stop();
}

// Sets the scroll step from how close the drag is to an edge of the viewport: zero in the middle,
// growing to the maximum increment at the edge, negative towards the left. With a threshold of
// 100, an increment of 10 and a viewport 800 wide, a distance of 50 is halfway in, the sine curve
// gives about 0.71, and the step is -7; a distance of 750 gives +7.
void NVTSChannelListWidget::updateAutoScroll(QPoint position)
{
    static const QEasingCurve outSine(QEasingCurve::OutSine);
    const double threshold = m_autoScrollThreshold;
    // Taking off the scroll value turns a position in the row into one in the viewport: x 350 with
    // the bar at 300 is 50 from the left edge.
    const double distance = position.x() - horizontalScrollBar()->value();
    const double width = viewport()->width();
    // The clamp keeps a pointer dragged beyond the edge at full speed rather than feeding the
    // curve a progress above 1.
    auto eased = [](double progress) { return outSine.valueForProgress(std::clamp(progress, 0.0, 1.0)); };
    double step = 0;
    if (distance < threshold)
        step = -m_autoScrollMaxIncrement * eased(1.0 - distance / threshold);
    else if (distance > width - threshold)
        step = m_autoScrollMaxIncrement * eased((distance - (width - threshold)) / threshold);
    m_autoScrollStep = static_cast<int>(step);  // truncated toward zero
}

// Clears the pointer only if it still names the destroyed cell, so the late end of an older add
// cell cannot drop its replacement.
void NVTSChannelListWidget::addInputWidgetDestroyed(QObject* object)
{
    if (object && object == m_addInputWidget)
        m_addInputWidget = nullptr;
}

void NVTSChannelListWidget::widgetMoved(int inFrom, int inTo)
{
    if (!m_configurationManager)
        return;
    // The row already shows the new order. The flag makes populate return at once if the manager's
    // change notice leads there during the call, which would otherwise rebuild the cells just
    // moved.
    m_moveInProgress = true;
    m_configurationManager->MoveInputAtIndexToIndex(static_cast<size_t>(inFrom), static_cast<size_t>(inTo));
    m_moveInProgress = false;
}

void NVTSChannelListWidget::autoHideScrollbar()
{
    // When the system setting asks for permanent scroll bars, the bar stays even though the timer
    // has run out.
    if (horizontalScrollBar()->isVisible() && NQUStyleCore::instance()->osShowScrollBars() != NQUStyle::scrollBarsAlways)
        horizontalScrollBar()->hide();
}

void NVTSChannelListWidget::widgetDeleted(int inIndex)
{
    // The check comes before the cast because a negative index would turn into a huge size_t.
    if (m_configurationManager && inIndex >= 0)
        m_configurationManager->removeInputAtIndex(static_cast<size_t>(inIndex));
}

void NVTSChannelListWidget::removeChannelButtonClicked()
{
    // Works only as a slot run by a cell's signal: sender() is null on a direct call, and then
    // nothing is removed. The row itself is not touched here; only the manager is told.
    auto* cell = qobject_cast<NVTSChannelListCell*>(sender());
    if (cell && inputCell(cell) && m_configurationManager)
        m_configurationManager->removeInputWithID(cell->identifier());
}

NVTSAddInputViewController* NVTSChannelListWidget::addInputController() const
{
    return m_addInputController.data();
}

void NVTSChannelListWidget::addChannelButtonClicked()
{
    if (!m_addInputWidget)
        return;
    // One controller serves one opening of the popover. A click while it exists shows the same one
    // again; closing discards it, so the next click builds a new one.
    if (!m_addInputController) {
        m_addInputController = new NVTSAddInputViewController(m_configurationManager, nullptr);
        NVTSAddInputViewController* controller = m_addInputController;
        // A successful add closes the popover, which in turn leads to the clean-up below.
        NVQTSafeConnect::SafeConnect(controller, &NVTSAddInputViewController::didAddInputWithIdentifier, controller,
                                     &NVTSAddInputViewController::closePopover);
        NVQTSafeConnect::SafeConnect(controller, &NVTSAddInputViewController::popoverClosed, this, [this, controller] {
            // Deferred because the controller is still emitting popoverClosed at this point.
            controller->deleteLater();
            if (m_addInputController == controller)
                m_addInputController = nullptr;
        });
    }
    m_addInputController->showInPopover(m_addInputWidget->getAddButton());
}

// Returns null for widgets that are no input cells, such as the add cell, which is how the loops
// over the row skip them. The interface is not a QObject, so the cast relies on C++ type
// information rather than on qobject_cast.
NVTSChannelListInputCell* NVTSChannelListWidget::inputCell(QWidget* widget)
{
    return dynamic_cast<NVTSChannelListInputCell*>(widget);
}

// Rebuilds the whole row from the manager. Groups that have expired or yield no cell are skipped,
// and without a manager only the add cell remains.
void NVTSChannelListWidget::populate()
{
    if (m_moveInProgress)
        return;
    removeAllChannelCells();
    const uint64_t count = m_configurationManager ? m_configurationManager->getInputCount() : 0;
    for (uint64_t index = 0; index < count; ++index)
        if (NVTSChannelListCell* cell = CreateInputChannnelCellForInput(m_configurationManager->getInputGroupAtIndex(index).lock()))
            m_listWidget->addWidget(cell, true);
    // Comes last so that the new add cell is appended behind the input cells.
    manageAddInputWidgetVisibility();
}

void NVTSChannelListWidget::removeAllChannelCells()
{
    // The old add cell is destroyed later, when a new one may already be in place, so its
    // destroyed signal is cut off and the pointer cleared now.
    QObject::disconnect(m_addInputWidgetConnection);
    m_addInputWidget = nullptr;
    // Later: a rebuild may be caused by one of these cells' own handlers.
    for (QWidget* widget : m_listWidget->widgets()) {
        m_listWidget->removeWidget(widget);
        widget->deleteLater();
    }
}

void NVTSChannelListWidget::insertInputWithIdentifier(const std::string& identifier, size_t index)
{
    // A repeated notice for a group already in the row must not produce a second cell.
    if (containsInputWithIdentifier(identifier) || !m_configurationManager)
        return;
    if (NVTSChannelListCell* cell =
            CreateInputChannnelCellForInput(m_configurationManager->GetInputGroupWithID(identifier).lock())) {
        m_listWidget->insertWidget(static_cast<int>(index), cell, true);
        manageAddInputWidgetVisibility();
    }
}

// Finds the cell by identifier and ignores the index. Since the lookup also matches member inputs,
// a member's identifier takes out the cell of its whole group.
void NVTSChannelListWidget::removeInputWithIdentifier(const std::string& identifier, size_t)
{
    NVTSChannelListCell* cell = inputChannelCellForInputID(identifier);
    if (!cell)
        return;
    m_listWidget->removeWidget(cell);
    manageAddInputWidgetVisibility();
    // Later, not at once: the removal may have started in the cell's own handler.
    cell->deleteLater();
}

// Compares the cell's own identifier only, which is the group's; a member input's identifier gives
// false here, unlike in inputChannelCellForInputID.
bool NVTSChannelListWidget::containsInputWithIdentifier(const std::string& identifier) const
{
    for (QWidget* widget : m_listWidget->widgets())
        if (inputCell(widget) && static_cast<NVTSChannelListCell*>(widget)->identifier() == identifier)
            return true;
    return false;
}

// Matches the group's identifier or that of any member input, so notices about a single member
// reach the cell that shows it. The first match wins; null means no cell shows the input.
NVTSChannelListCell* NVTSChannelListWidget::inputChannelCellForInputID(const std::string& identifier) const
{
    for (QWidget* widget : m_listWidget->widgets())
        if (NVTSChannelListInputCell* cell = inputCell(widget))
            if (cell->GetInputIdentifiers().count(identifier))
                return static_cast<NVTSChannelListCell*>(widget);
    return nullptr;
}

// Builds a cell through the factory if one is set, otherwise the standard input cell. Returns null
// for a null group, for a factory that gives nothing, and for a cell lacking the input cell
// interface, which is logged and deleted. The caller puts the result into the row.
NVTSChannelListCell* NVTSChannelListWidget::CreateInputChannnelCellForInput(
    std::shared_ptr<NVTSInputConfigurationGroup> group)
{
    if (!group)
        return nullptr;
    NVTSChannelListCell* cell = m_inputCellFactory ? m_inputCellFactory(m_configurationManager, group)
                                                   : new NVTSInputChannelCell(m_configurationManager, group);
    if (!cell)
        return nullptr;
    if (!inputCell(cell)) {
        NPL_ERR("The cell for <%s> is no input cell", group->GetIdentifier().c_str());
        delete cell;
        return nullptr;
    }
    cell->setObjectName(QString::fromStdString(group->GetDisplayName()));
    // The cell base does not declare this signal, so it is looked up by name and connected in
    // string form. The lookup needs Qt's normalised spelling, without a space after the comma.
    if (cell->metaObject()->indexOfSignal("updateFirmwareClicked(NVAVUTF8String,bool)") != -1)
        NVQTSafeConnect::SafeConnect(cell, SIGNAL(updateFirmwareClicked(NVAVUTF8String, bool)), this,
                                     SIGNAL(updateFirmwareClicked(NVAVUTF8String, bool)));
    return cell;
}

// Brings the add cell in line with the manager's count, not with the widgets in the row. It can be
// called repeatedly: an existing cell is only renumbered, and it is added to the row only if
// absent. Its number is the next free one, so three groups give 4.
void NVTSChannelListWidget::manageAddInputWidgetVisibility()
{
    const uint64_t count = m_configurationManager ? m_configurationManager->getInputCount() : 0;
    if (count <= kMaximumChannels) {
        if (!m_addInputWidget) {
            m_addInputWidget = new NVTSAddChannelCell(static_cast<int>(count + 1));
            m_addInputWidget->setObjectName(QStringLiteral("Add Input Channel Cell"));
            QObject::disconnect(m_addInputWidgetConnection);
            m_addInputWidgetConnection = NVQTSafeConnect::SafeConnect(
                m_addInputWidget, &QObject::destroyed, this, &NVTSChannelListWidget::addInputWidgetDestroyed);
            NVQTSafeConnect::SafeConnect(m_addInputWidget, &NVTSAddChannelCell::addChannelButtonClicked, this,
                                         [this] { addChannelButtonClicked(); });
        } else {
            m_addInputWidget->setChannelNumber(static_cast<int>(count + 1));
        }
        if (!m_listWidget->contains(m_addInputWidget))
            m_listWidget->addWidget(m_addInputWidget, false);
    } else if (m_addInputWidget) {
        NVTSAddChannelCell* cell = m_addInputWidget;
        m_listWidget->removeWidget(cell);
        // Disconnected and cleared before the deferred deletion, so a later call can create a new
        // add cell without the old one interfering.
        QObject::disconnect(m_addInputWidgetConnection);
        m_addInputWidget = nullptr;
        cell->deleteLater();
    }
}

void NVTSChannelListWidget::didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID,
                                                    double volume)
{
    if (NVTSChannelListCell* cell = inputChannelCellForInputID(inputID))
        inputCell(cell)->SetVolumeForMixerID(mixerID, volume);
}

void NVTSChannelListWidget::didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted)
{
    if (NVTSChannelListCell* cell = inputChannelCellForInputID(inputID))
        inputCell(cell)->SetMuteForMixerID(mixerID, muted);
}

void NVTSChannelListWidget::hardwareDidChangeForInput(const std::string& inputID, const std::string& key)
{
    if (NVTSChannelListCell* cell = inputChannelCellForInputID(inputID))
        inputCell(cell)->hardwareDidChangeForKey(key);
}

void NVTSChannelListWidget::updateAfterInputAvailabilityChange(const std::string& inputID)
{
    if (NVTSChannelListCell* cell = inputChannelCellForInputID(inputID))
        inputCell(cell)->updateChannelAvailablity();
}

void NVTSChannelListWidget::updateInputCellAfterFilterConfigChange(const std::string& inputID)
{
    if (NVTSChannelListCell* cell = inputChannelCellForInputID(inputID))
        inputCell(cell)->updateEffectsButton();
}

// Only asks the manager; the cell leaves the row through removeInputWithIdentifier or a rebuild.
void NVTSChannelListWidget::removeInputWithID(const std::string& identifier)
{
    if (m_configurationManager)
        m_configurationManager->removeInputWithID(identifier);
}

// Appends without checking the add cell, unlike insertWidget and removeWidget.
void NVTSChannelListWidget::addWidget(QWidget* widget, bool dragEnabled)
{
    m_listWidget->addWidget(widget, dragEnabled);
}

void NVTSChannelListWidget::insertWidget(int index, QWidget* widget, bool dragEnabled)
{
    m_listWidget->insertWidget(index, widget, dragEnabled);
    manageAddInputWidgetVisibility();
}

// Takes the widget out of the row without deleting it here.
void NVTSChannelListWidget::removeWidget(QWidget* widget)
{
    m_listWidget->removeWidget(widget);
    manageAddInputWidgetVisibility();
}

// Changes the row through the list widget and does not call the manager directly.
void NVTSChannelListWidget::moveWidget(int from, int to)
{
    m_listWidget->moveWidget(from, to);
}

int NVTSChannelListWidget::indexOf(QWidget* widget) const
{
    return m_listWidget->indexOf(widget);
}

int NVTSChannelListWidget::widgetCount() const
{
    return m_listWidget->widgetCount();
}

QWidgetList NVTSChannelListWidget::widgetList() const
{
    return m_listWidget->widgets();
}

void NVTSChannelListWidget::setIndicator(QWidget* indicator)
{
    m_listWidget->setIndicator(indicator);
}

void NVTSChannelListWidget::setDragEnabled(bool enabled)
{
    m_listWidget->dragEnabled = enabled;
}

void NVTSChannelListWidget::setSpacing(int spacing)
{
    if (auto* layout = m_listWidget->layout())
        layout->setSpacing(spacing);
}

int NVTSChannelListWidget::spacing() const
{
    return m_listWidget->spacing();
}

void NVTSChannelListWidget::setContentsMargin(int left, int top, int right, int bottom)
{
    // The margins belong to the layout around the row, which setupUI creates with 6 pixels at the
    // bottom.
    if (widget() && widget()->layout())
        widget()->layout()->setContentsMargins(left, top, right, bottom);
}

QMargins NVTSChannelListWidget::contentsMargins() const
{
    return m_listWidget->contentsMargins() + QScrollArea::contentsMargins();
}

void NVTSChannelListWidget::setAutoScrollThreshold(int threshold)
{
    // Width in pixels of the zone at each viewport edge where a drag starts scrolling.
    m_autoScrollThreshold = threshold;
}

void NVTSChannelListWidget::setAutoScrollMaxIncrement(int increment)
{
    // Largest number of pixels per timer tick, reached at the viewport's edge.
    m_autoScrollMaxIncrement = increment;
}

void NVTSChannelListWidget::setMoveAnimationDuration(int milliseconds)
{
    m_listWidget->moveAnimation->setDuration(milliseconds);
}

void NVTSChannelListWidget::setMoveAnimationEasingCurve(int type)
{
    // The number has to be a value of QEasingCurve::Type, since it is cast without a check.
    m_listWidget->moveAnimation->setEasingCurve(QEasingCurve(static_cast<QEasingCurve::Type>(type)));
}
