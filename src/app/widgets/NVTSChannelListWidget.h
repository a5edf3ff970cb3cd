// The mixer view's horizontal, scrollable row of channel strips: one cell per top-level input
// group of the active configuration, in configuration order, then the add-channel cell while
// there is room for another channel (at most eight channels). Dragging a strip reorders the
// channels in the configuration. The owner keeps the list in step by calling the operations
// below from its configuration-observer callbacks. While a strip is dragged near an edge the
// list scrolls by itself; its scroll bar hides two seconds after scrolling.
// Threads: GUI thread only. The configuration manager notifies synchronously, which the
// move-in-progress flag relies on.
#pragma once

#include <QPointer>
#include <QMetaObject>
#include <QScrollArea>
#include <QWidgetList>

#include <functional>
#include <memory>
#include <string>

using NVAVUTF8String = std::string;

class NVTSAddChannelCell;
class NVTSAddInputViewController;
class NVTSChannelListCell;
class NVTSChannelListInputCell;
class NVTSEngineConfigurationManager;
class NVTSInputConfigurationGroup;
class NVTSListWidgetPrivate;
class QTimer;

class NVTSChannelListWidget : public QScrollArea {
    Q_OBJECT
    Q_PROPERTY(QWidgetList widgetList READ widgetList)
public:
    // Makes the cell of one input group; the cell derives from NVTSChannelListCell and
    // implements NVTSChannelListInputCell.
    using InputCellFactory = std::function<NVTSChannelListCell*(const std::shared_ptr<NVTSEngineConfigurationManager>&,
                                                                const std::shared_ptr<NVTSInputConfigurationGroup>&)>;

    // Builds the interface; creates no cells (the owner calls populate).
    explicit NVTSChannelListWidget(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                                   QWidget* parent = nullptr);
    ~NVTSChannelListWidget() override;

    // Where input cells come from; without a factory the list makes NVTSInputChannelCell.
    void setInputCellFactory(InputCellFactory factory);

    // Rebuilds every cell from the configuration; nothing while a move is being applied.
    void populate();
    void removeAllChannelCells();
    void insertInputWithIdentifier(const std::string& identifier, size_t index);
    void removeInputWithIdentifier(const std::string& identifier, size_t index);
    bool containsInputWithIdentifier(const std::string& identifier) const;
    // The first input cell for the group or one of its members; null when none.
    NVTSChannelListCell* inputChannelCellForInputID(const std::string& identifier) const;
    NVTSChannelListCell* CreateInputChannnelCellForInput(std::shared_ptr<NVTSInputConfigurationGroup> group);
    // The add cell exists exactly while there are at most eight inputs, numbered count + 1.
    void manageAddInputWidgetVisibility();

    // Forwarded to the cell of the input; nothing without one.
    void didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume);
    void didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted);
    void hardwareDidChangeForInput(const std::string& inputID, const std::string& key);
    void updateAfterInputAvailabilityChange(const std::string& inputID);
    void updateInputCellAfterFilterConfigChange(const std::string& inputID);
    void removeInputWithID(const std::string& identifier);

    // The inner row. insertWidget at an index past the count throws std::out_of_range.
    void addWidget(QWidget* widget, bool dragEnabled);
    void insertWidget(int index, QWidget* widget, bool dragEnabled);
    void removeWidget(QWidget* widget);
    void moveWidget(int from, int to);
    int indexOf(QWidget* widget) const;
    int widgetCount() const;
    QWidgetList widgetList() const;
    void setIndicator(QWidget* indicator);
    void setDragEnabled(bool enabled);
    void setSpacing(int spacing);
    int spacing() const;
    void setContentsMargin(int left, int top, int right, int bottom);
    QMargins contentsMargins() const;
    void setAutoScrollThreshold(int threshold);
    void setAutoScrollMaxIncrement(int increment);
    void setMoveAnimationDuration(int milliseconds);
    void setMoveAnimationEasingCurve(int type);
    NVTSAddChannelCell* getAddInputWidget() const { return m_addInputWidget; }
    // The add-input popover's controller while its popover lives, else null.
    NVTSAddInputViewController* addInputController() const;

    NVTSListWidgetPrivate* listWidget() const { return m_listWidget; }
    QTimer* scrollBarHideTimer() const { return m_hideTimer; }
    QTimer* autoScrollTimer() const { return m_autoScrollTimer; }
    int autoScrollStep() const { return m_autoScrollStep; }

Q_SIGNALS:
    void widgetListChanged();
    void updateFirmwareClicked(const NVAVUTF8String& inInputIdentifier, bool inUseFileDialog);

public Q_SLOTS:
    void setAutoScroll(bool active);
    void updateAutoScroll(QPoint position);
    void addInputWidgetDestroyed(QObject* object = nullptr);
    void widgetMoved(int inFrom, int inTo);
    void autoHideScrollbar();
    void widgetDeleted(int inIndex);
    void removeChannelButtonClicked();

private:
    void setupUI();
    void setupConnection();
    void setupScrollBarConnections();
    // Opens the add-input popover at the add cell's button (one at a time).
    void addChannelButtonClicked();
    static NVTSChannelListInputCell* inputCell(QWidget* widget);

    NVTSListWidgetPrivate* m_listWidget;
    QTimer* m_hideTimer;
    QTimer* m_autoScrollTimer;
    NVTSAddChannelCell* m_addInputWidget = nullptr;
    std::shared_ptr<NVTSEngineConfigurationManager> m_configurationManager;
    QPointer<NVTSAddInputViewController> m_addInputController;
    bool m_moveInProgress = false;
    int m_autoScrollThreshold = 75;
    int m_autoScrollStep = 0;
    int m_autoScrollMaxIncrement = 20;
    QMetaObject::Connection m_addInputWidgetConnection;
    InputCellFactory m_inputCellFactory;
};
