/*
 * Makes the editor widgets for an audio unit: a view from an offered factory, a window that a
 * hosted plug-in draws into, or a generic view with a row for each listed parameter. In the
 * generic view build() reads the list and addRow() makes the rows; the user's edits pass through
 * setFromView(), changes made elsewhere through parameterChanged(), and both end in show(). Rows
 * and parameters sit in two vectors with matching indexes, which must be filled and emptied
 * together. The hosted view gets its answers on another thread and queues them to the GUI thread
 * before it touches any widget.
 */
#include "core-audio-kit/CoreAudioKit.h"
#include "core-audio-kit/Simulation.h"

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/HostedEditors.h"
#include "core-foundation/CFArray.h"
#include "core-foundation/CFRunLoop.h"
#include "core-foundation/CFString.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace {
// Built on first use and shared by the whole program, without a lock. An entry is not tied to the
// life of its unit: it stays until an empty factory is offered for the unit or the table is reset.
std::map<AudioUnit, std::function<QWidget*(const QSize&)>>& customViews()
{
    static std::map<AudioUnit, std::function<QWidget*(const QSize&)>> table;
    return table;
}

// Slider positions of a continuous parameter; an indexed one has a position per whole number
// up to this many.
constexpr int kSteps = 1000;
constexpr int kMaxIndexedSteps = 10000;
// The view's height before it scrolls.
constexpr int kMaxInitialHeight = 560;
// In seconds: the listener passes on changes of a parameter at most about 50 times a second.
constexpr float kNotificationInterval = 0.02f;
constexpr size_t kMaxRows = 2000;

// A null string or a failed conversion gives an empty text. The reference stays with the caller,
// who still has to release the string if it owns it.
QString fromCF(CFStringRef text)
{
    if (text == nullptr)
        return {};
    // The maximum size is an upper bound for the UTF-8 bytes and does not count the terminating
    // zero, hence the one more.
    std::vector<char> buffer(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8)) + 1);
    if (!CFStringGetCString(text, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8))
        return {};
    return QString::fromUtf8(buffer.data());
}

// Decimals that show a change of about a thousandth of the range.
int decimalsFor(float span)
{
    // Written as a negation so that a NaN span ends up here as well.
    if (!(span > 0))
        return 2;
    // A span of 1 gives 3 decimals, 24 gives 3 - 2 = 1, and 20000 would give -2, which becomes 0.
    // A span of 0.01 would ask for 5 and gets 4.
    return std::clamp(3 - int(std::ceil(std::log10(span))), 0, 4);
}

// The sign goes only when nothing but zeros and the point follow it: -0.04 with one decimal
// becomes "0.0", while -0.06 stays "-0.1".
QString number(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).remove(QRegularExpression(QStringLiteral("[0.]"))).isEmpty())
        text.remove(0, 1);  // no "-0.0"
    return text;
}

// The whole text has to be a number, apart from spaces around it: "0.5" is one, "12 dB" and an
// empty text are not. addRow() uses this to tell names from plain values.
bool isNumber(const QString& text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}
}  // namespace

// A second offer for the same unit replaces the first, and an empty factory withdraws it.
void CoreAudioKitSimulation::offerCustomView(AudioUnit unit, std::function<QWidget*(const QSize&)> factory)
{
    if (factory)
        customViews()[unit] = std::move(factory);
    else
        customViews().erase(unit);
}

void CoreAudioKitSimulation::reset()
{
    customViews().clear();
}

namespace {
// A host draws into X11 windows only.
bool embedsX11Views()
{
    // This is the name of Qt's X11 platform plug-in. On other platforms a window id would mean
    // nothing to the host, so hosted editors are not offered there.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}
}  // namespace

// Must test the same conditions as AUEditorCreateCustomView(), or a caller would be promised a
// view and get null.
bool AUEditorHasCustomView(AudioUnit unit)
{
    return customViews().count(unit) != 0 || (embedsX11Views() && AudioEffectEditors::hasHostedEditor(unit));
}

// An offered factory comes before a hosted editor. The result is null when there is neither. The
// hosted view is made without a parent, so the caller has to give it one or delete it.
QWidget* AUEditorCreateCustomView(AudioUnit unit, const QSize& preferredSize)
{
    const auto found = customViews().find(unit);
    if (found != customViews().end())
        return found->second(preferredSize);
    if (embedsX11Views() && AudioEffectEditors::hasHostedEditor(unit))
        return new AUHostedEditorView(unit, preferredSize);
    return nullptr;
}

// Only prepares the window the host will draw into; the editor itself is asked for in the first
// showEvent().
AUHostedEditorView::AUHostedEditorView(AudioUnit unit, const QSize& preferredSize, QWidget* parent)
    : QWidget(parent), mUnit(unit)
{
    setObjectName(QStringLiteral("AUHostedEditorView"));
    mEmbed = new QWindow;
    mEmbed->setFlags(Qt::FramelessWindowHint);
    // The container takes ownership of the window, and this widget owns the container, so the
    // destructor deletes neither.
    mContainer = QWidget::createWindowContainer(mEmbed, this);
    mContainer->setFocusPolicy(Qt::StrongFocus);
    resize(preferredSize);
    mContainer->setGeometry(rect());
}

// Opens the editor once in the life of the widget. Hiding and showing it again asks for nothing,
// not even after the editor has closed.
void AUHostedEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (mAsked)
        return;
    // Asked once the native windows are in place: the id the host draws into stays that window's.
    mAsked = true;
    // The host's answers come on its link's thread: each is handed to this widget on the GUI
    // thread, and dropped once the widget is gone.
    auto self = std::make_shared<QPointer<AUHostedEditorView>>(this);
    // The call is posted to the application object, because the widget may be gone by the time
    // another thread posts. The guarded pointer is read only inside the queued call, on the GUI
    // thread where the widget is destroyed; the other thread merely copies the shared pointer
    // around it.
    auto post = [self](std::function<void(AUHostedEditorView&)> call) {
        QMetaObject::invokeMethod(
            qApp,
            [self, call = std::move(call)] {
                if (AUHostedEditorView* view = *self)
                    call(*view);
            },
            Qt::QueuedConnection);
    };
    AudioEffectEditors::Handlers handlers;
    handlers.opened = [post](AudioEffectEditors::Size size, bool resizable) {
        post([size, resizable](AUHostedEditorView& view) {
            view.opened(QSize(int(size.width), int(size.height)), resizable);
        });
    };
    handlers.resized = [post](AudioEffectEditors::Size size) {
        post([size](AUHostedEditorView& view) { view.resizedByPlugIn(QSize(int(size.width), int(size.height))); });
    };
    handlers.closed = [post] { post([](AUHostedEditorView& view) { view.closed(); }); };
    // Answers that come before this returns wait in the event queue, so closed() cannot clear
    // mEditor and then have it overwritten here. A result of 0 means no editor, and closed() is
    // queued for that too, so editorClosed is not emitted from inside showEvent().
    mEditor = AudioEffectEditors::openHostedEditor(mUnit, uint64_t(mEmbed->winId()), std::move(handlers));
    if (mEditor == 0)
        QMetaObject::invokeMethod(this, &AUHostedEditorView::closed, Qt::QueuedConnection);
}

// An editor that has already reported its end has left mEditor at 0 and is not closed a second
// time.
AUHostedEditorView::~AUHostedEditorView()
{
    if (mEditor != 0)
        AudioEffectEditors::closeHostedEditor(mEditor);
}

// Takes the plug-in's size before it emits the signal, so a listener that reads the widget's size
// finds the new one.
void AUHostedEditorView::opened(QSize size, bool resizable)
{
    mShown = true;
    mResizable = resizable;
    resizedByPlugIn(size);
    Q_EMIT editorShown(resizable);
}

// Ignores a size with a negative side and one the widget already has.
void AUHostedEditorView::resizedByPlugIn(QSize size)
{
    if (!size.isValid() || size == this->size())
        return;
    // On a visible widget resize() calls resizeEvent() before it returns. The flag tells that call
    // that the size came from the plug-in and must not be sent back to it.
    mFollowingPlugIn = true;
    resize(size);
    mFollowingPlugIn = false;
}

// Can be reached from a failed opening as well as from the host's own message; mClosedSaid makes
// sure that editorClosed is emitted once. With mEditor at 0, neither a later resize nor the
// destructor uses the old editor.
void AUHostedEditorView::closed()
{
    if (mClosedSaid)
        return;
    mClosedSaid = true;
    mEditor = 0;
    mShown = false;
    Q_EMIT editorClosed();
}

void AUHostedEditorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (mContainer)
        mContainer->setGeometry(rect());
    // Only sizes that come from the user or a layout go to the plug-in, and only once it has
    // reported itself open and resizable.
    if (mShown && mResizable && !mFollowingPlugIn && mEditor != 0)
        AudioEffectEditors::resizeHostedEditor(mEditor, {uint32_t(width()), uint32_t(height())});
}

// What the view knows of one parameter.
struct AUGenericView::Parameter {
    AudioUnitParameterID id = 0;
    // The index of this parameter in mRows, and in mParameters too.
    size_t row = 0;
    // addRow() sees to it that these are finite, that the maximum lies above the minimum and that
    // the default lies between them.
    float minValue = 0, maxValue = 1, defaultValue = 0;
    AudioUnitParameterUnit unit = kAudioUnitParameterUnit_Generic;
    UInt32 flags = 0;
    QString unitName;               // a custom unit's
    bool logarithmic = false;
    float logFloor = 0;             // a logarithmic scale's lowest value above the minimum's position
    int positions = kSteps;         // slider rows: positions 0 to this
    std::vector<float> listValues;  // list rows: the value of each entry
    QStringList stepTexts;          // slider rows over named steps: each step's text

    // Turns a slider position into a value. On a linear range from -60 to 0 with 1000 positions,
    // position 250 is -45. On a logarithmic one from 20 to 20000, position 500 is 20 * 1000^0.5,
    // about 632.5.
    float valueAt(int position) const
    {
        const double f = positions > 0 ? double(position) / positions : 0.0;
        if (logarithmic)
            return position <= 0 ? minValue : float(logFloor * std::pow(double(maxValue) / logFloor, f));
        // With one position per whole number the position is simply added to the minimum: in a
        // range from 3 to 7, position 2 is exactly 5.
        if (unit == kAudioUnitParameterUnit_Indexed && stepTexts.isEmpty() && positions == int(maxValue - minValue))
            return minValue + float(position);
        return float(minValue + (maxValue - minValue) * f);
    }
    // The inverse of valueAt(), rounded to the nearest position. On a logarithmic range from 0 to
    // 1 the floor is 0.00001, so 0.1 lies at log(10^4) / log(10^5) = 0.8, position 800. Values at
    // or below the floor share position 0, which also keeps 0 out of the logarithm.
    int positionOf(float value) const
    {
        value = std::clamp(value, minValue, maxValue);
        double f = maxValue > minValue ? (double(value) - minValue) / (double(maxValue) - minValue) : 0.0;
        if (logarithmic)
            f = value <= logFloor ? 0.0 : std::log(double(value) / logFloor) / std::log(double(maxValue) / logFloor);
        return int(std::lround(f * positions));
    }
    // Rounding alone could leave a range with fractional ends: in 0.5 to 3.5 the value 3.5 rounds
    // to 4, and the second clamp brings it back to 3.
    float clamp(float value) const
    {
        value = std::clamp(value, minValue, maxValue);
        if (unit == kAudioUnitParameterUnit_Indexed)
            value = std::clamp(std::round(value), std::ceil(minValue), std::floor(maxValue));
        return value;
    }
};

// The listener for the parameter list lives as long as the view, whereas the one for values is
// made anew by each build(). The first is registered before the first build(), so that a list
// reported after that reading is still announced.
AUGenericView::AUGenericView(AudioUnit unit, QWidget* parent) : QWidget(parent), mUnit(unit)
{
    setObjectName(QStringLiteral("AUGenericView"));
    // A switch must read as one whatever the surrounding style draws: a framed box, filled when on.
    setStyleSheet(QStringLiteral(
        "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid palette(mid); border-radius: 3px;"
        " background: palette(base); }"
        "QCheckBox::indicator:checked { background: palette(highlight); border-color: palette(highlight); }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    mScrollArea = new QScrollArea(this);
    mScrollArea->setObjectName(QStringLiteral("AUGenericViewScrollArea"));
    mScrollArea->setFrameShape(QFrame::NoFrame);
    // The content is kept as wide as the viewport, so the sliders take up the spare width and no
    // horizontal scroll bar is needed.
    mScrollArea->setWidgetResizable(true);
    mScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(mScrollArea);
    // A unit that learns its parameters later (an effect whose host reports them once it made
    // it) says so: the rows are made again.
    if (AUEventListenerCreate(&AUGenericView::listChanged, this, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, 0.0f,
                              0.0f, &mListListener) == noErr) {
        AudioUnitEvent event{};
        event.mEventType = kAudioUnitEvent_PropertyChange;
        event.mArgument.mProperty = {unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0};
        AUEventListenerAddEventType(mListListener, this, &event);
    }
    build();
}

// Makes all rows from scratch, the first time and whenever the list changes. The value listener
// goes first, since its callback looks into the vectors emptied next. Those hold bare pointers to
// widgets that belong to the old content, so they must be empty before setWidget() deletes it.
void AUGenericView::build()
{
    if (mListener)
        AUListenerDispose(mListener);
    mListener = nullptr;
    mRows.clear();
    mParameters.clear();
    mSliders.clear();
    mParameterIDs.clear();
    AudioUnit unit = mUnit;
    auto* content = new QWidget(mScrollArea);
    content->setObjectName(QStringLiteral("AUGenericViewParameters"));
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    mScrollArea->setWidget(content);  // the rows before go with their widget

    // Has to exist before the rows, because addRow() registers each parameter with it. If it
    // cannot be made, mListener stays null and the rows are made without notifications.
    AUListenerCreate(&AUGenericView::parameterChanged, this, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode,
                     kNotificationInterval, &mListener);

    std::vector<AudioUnitParameterID> ids;
    UInt32 size = 0;
    Boolean writable = false;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, &writable) ==
            noErr &&
        size > 0) {
        ids.resize(size / sizeof(AudioUnitParameterID));
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size) !=
            noErr)
            ids.clear();
        // The list may have become shorter between the two calls, and the size now says how much
        // was written: with room for 10 ids (40 bytes) and 32 bytes returned, 8 ids are kept.
        // After a failure the list stays empty.
        ids.resize(std::min<size_t>(ids.size(), size / sizeof(AudioUnitParameterID)));
    }
    // A view of more rows than anyone scrolls through would only hold the program up.
    const size_t shown = std::min(ids.size(), kMaxRows);
    // The grid line is the number of rows so far and not i, because addRow() adds nothing for a
    // parameter whose description cannot be read, and the grid would get a gap there.
    for (size_t i = 0; i < shown; ++i)
        addRow(ids[i], int(mRows.size()));
    if (shown < ids.size()) {
        auto* more = new QLabel(tr("The first %1 of %2 settings are shown.").arg(shown).arg(ids.size()), content);
        more->setObjectName(QStringLiteral("moreParameters"));
        grid->addWidget(more, int(mRows.size()), 0, 1, 3);
    }
    if (mRows.empty()) {
        // An effect whose host has not made it yet has its settings in a moment.
        AudioComponentDescription description{};
        // The text only tells the two cases apart. Once the unit reports its list, listChanged()
        // builds the view again and this label goes with the old content.
        const bool starting = AudioComponentGetDescription(AudioComponentInstanceGetComponent(unit), &description) == noErr &&
                              AudioEffectHosts::isStarting(description);
        auto* none = new QLabel(starting ? tr("(starting)") : tr("This effect has no settings."), content);
        none->setObjectName(starting ? QStringLiteral("startingEffect") : QStringLiteral("noParameters"));
        grid->addWidget(none, 0, 0, 1, 3);
    }
    // An empty line after the last one takes up the spare height, so that the rows stay together
    // at the top.
    grid->setRowStretch(grid->rowCount(), 1);

    // The value fields share one width, wide enough for the longest value they show.
    int fieldWidth = 0;
    // The minimum, maximum, default and middle value stand for all others here; measuring every
    // slider position would mean asking the unit for up to thousands of texts.
    for (size_t i = 0; i < mRows.size(); ++i) {
        if (!mRows[i].valueField)
            continue;
        const Parameter& p = *mParameters[i];
        const QFontMetrics metrics(mRows[i].valueField->font());
        for (float v : {p.minValue, p.maxValue, p.defaultValue, p.valueAt(p.positions / 2)})
            fieldWidth = std::max(fieldWidth, metrics.horizontalAdvance(valueText(p.id, v)));
    }
    // The 20 pixels leave room for the field's frame and margins. The upper limit keeps one long
    // text from taking the sliders' width.
    fieldWidth = std::clamp(fieldWidth + 20, 72, 180);
    for (const Row& row : mRows)
        if (row.valueField)
            row.valueField->setFixedWidth(fieldWidth);

    // The scroll bar's width is added in advance, so that it does not cover the fields when the
    // rows are higher than the limit. A rebuild comes through here too and may change the size of
    // a view already on screen.
    const QSize wanted = content->sizeHint();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    resize(std::max(wanted.width() + scrollBar + 4, 440), std::min(wanted.height() + 2, kMaxInitialHeight));
}

// Both listeners hold a bare pointer to this view, so they must be disposed of before it goes.
AUGenericView::~AUGenericView()
{
    if (mListListener)
        AUListenerDispose(mListListener);
    if (mListener)
        AUListenerDispose(mListener);
}

// Runs on the run loop the view was made on. build() disposes of the value listener only, never of
// the list listener whose callback this is. The signal follows the rebuild, so it carries the new
// size.
void AUGenericView::listChanged(void* refCon, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue)
{
    auto* view = static_cast<AUGenericView*>(refCon);
    if (event && event->mEventType == kAudioUnitEvent_PropertyChange &&
        event->mArgument.mProperty.mAudioUnit == view->mUnit &&
        event->mArgument.mProperty.mPropertyID == kAudioUnitProperty_ParameterList) {
        view->build();
        Q_EMIT view->parametersListed(view->size());
    }
}

// Reads one parameter's description, picks the control for it and connects that control to
// setFromView(). If the description cannot be read, it leaves without a row, a parameter or a
// widget.
void AUGenericView::addRow(AudioUnitParameterID id, int line)
{
    AudioUnitParameterInfo info{};
    UInt32 infoSize = sizeof info;
    if (AudioUnitGetProperty(mUnit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &infoSize) !=
        noErr)
        return;
    auto parameter = std::make_unique<Parameter>();
    Parameter& p = *parameter;
    p.id = id;
    p.row = mRows.size();
    p.minValue = std::isfinite(info.minValue) ? info.minValue : 0.0f;
    // A maximum that is not finite or not above the minimum becomes the minimum plus 1: a range
    // from 2 to 2 is treated as 2 to 3. Later divisions by the range rely on this.
    p.maxValue = std::isfinite(info.maxValue) && info.maxValue > p.minValue ? info.maxValue : p.minValue + 1.0f;
    p.defaultValue = std::clamp(std::isfinite(info.defaultValue) ? info.defaultValue : p.minValue, p.minValue, p.maxValue);
    p.unit = info.unit;
    p.flags = info.flags;
    // The fixed array may be filled to its last byte without a terminating zero, so the length is
    // bounded by its size.
    QString name = QString::fromUtf8(info.name, int(strnlen(info.name, sizeof info.name)));
    // This name takes the place of the one in the fixed array. The release flag says that the
    // reference was handed to the reader, and the name is released only then.
    if ((info.flags & kAudioUnitParameterFlag_HasCFNameString) && info.cfNameString) {
        name = fromCF(info.cfNameString);
        if (info.flags & kAudioUnitParameterFlag_CFNameRelease)
            CFRelease(info.cfNameString);
    }
    if (info.unit == kAudioUnitParameterUnit_CustomUnit && info.unitName) {
        p.unitName = fromCF(info.unitName);
        if (info.flags & kAudioUnitParameterFlag_CFNameRelease)
            CFRelease(info.unitName);
    }
    // A logarithmic scale from 0 starts, as hosts do it, a hundred thousandth of the maximum up
    // (-100 dB of a gain); its first position is the minimum itself.
    p.logarithmic = (info.flags & kAudioUnitParameterFlag_DisplayLogarithmic) && p.maxValue > 0 && p.minValue >= 0;
    // With a minimum above 0 the scale starts at the minimum itself. A range from 0 to 2 gets a
    // floor of 0.00002.
    p.logFloor = p.minValue > 0 ? p.minValue : p.maxValue * 1e-5f;

    QStringList valueStrings;
    CFArrayRef strings = nullptr;
    UInt32 stringsSize = sizeof strings;
    if ((info.flags & kAudioUnitParameterFlag_ValuesHaveStrings) &&
        AudioUnitGetProperty(mUnit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id, &strings,
                             &stringsSize) == noErr &&
        strings) {
        // The texts are copied before the array is released, because its strings may go with it.
        for (CFIndex i = 0; i < CFArrayGetCount(strings); ++i)
            valueStrings << fromCF(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, i)));
        CFRelease(strings);
    }

    // Relies on build() having placed the new content with its grid in the scroll area already.
    QWidget* content = mScrollArea->widget();
    auto* grid = static_cast<QGridLayout*>(content->layout());
    Row row;
    row.id = id;
    row.name = new QLabel(name, content);
    row.name->setObjectName(QStringLiteral("name_%1").arg(id));
    // A long name takes two lines rather than the sliders' room.
    constexpr int kNameWidth = 240;
    if (row.name->fontMetrics().horizontalAdvance(name) > kNameWidth) {
        row.name->setWordWrap(true);
        row.name->setFixedWidth(kNameWidth);
    }
    grid->addWidget(row.name, line, 0);
    const AudioUnitParameter address{mUnit, id, kAudioUnitScope_Global, 0};
    // A parameter with neither flag set is not taken for read-only and keeps its control enabled.
    const bool readOnly = !(info.flags & kAudioUnitParameterFlag_IsWritable) && (info.flags & kAudioUnitParameterFlag_IsReadable);

    // Strings make a drop-down list when the parameter is indexed or when at least one of them is
    // not a number, as with "Low" and "High". Strings such as "0.1", "0.2", "0.5" on another unit
    // give a slider that shows them as its steps.
    const bool named = valueStrings.size() >= 2 &&
                       (p.unit == kAudioUnitParameterUnit_Indexed ||
                        std::any_of(valueStrings.begin(), valueStrings.end(), [](const QString& t) { return !isNumber(t); }));
    // Points to the object on the heap, not into the vector, so the connections below can keep it
    // while mParameters grows.
    Parameter* self = &p;
    // Comes before the test for names: a switch stays a check box even if the unit has strings for
    // its two values.
    if (p.unit == kAudioUnitParameterUnit_Boolean) {
        row.control = Control::CheckBox;
        row.checkBox = new QCheckBox(content);
        row.checkBox->setObjectName(QStringLiteral("parameter_%1").arg(id));
        row.checkBox->setAccessibleName(name);
        grid->addWidget(row.checkBox, line, 1, 1, 2);
        connect(row.checkBox, &QCheckBox::toggled, this,
                [this, self](bool on) { setFromView(*self, on ? self->maxValue : self->minValue); });
    } else if (named) {
        row.control = Control::List;
        row.list = new QComboBox(content);
        row.list->setObjectName(QStringLiteral("parameter_%1").arg(id));
        row.list->setAccessibleName(name);
        row.list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        row.list->setFocusPolicy(Qt::StrongFocus);
        row.list->installEventFilter(this);  // the wheel, as for a slider
        const int last = int(valueStrings.size()) - 1;
        for (int i = 0; i <= last; ++i) {
            // An indexed parameter counts up from its minimum by one and stops at the maximum. Any
            // other is divided evenly: three entries over 0 to 1 stand for 0, 0.5 and 1. The
            // divisor is at least 1, since a list needs two strings.
            p.listValues.push_back(p.unit == kAudioUnitParameterUnit_Indexed
                                       ? std::min(p.minValue + float(i), p.maxValue)
                                       : p.minValue + (p.maxValue - p.minValue) * float(i) / float(last));
            row.list->addItem(valueStrings[i]);
        }
        grid->addWidget(row.list, line, 1, 1, 2, Qt::AlignLeft);
        // Connected only after the entries are in, because adding the first one already selects
        // it, and that would write a value to the unit.
        connect(row.list, &QComboBox::currentIndexChanged, this, [this, self](int index) {
            if (index >= 0 && size_t(index) < self->listValues.size())
                setFromView(*self, self->listValues[size_t(index)]);
        });
    } else {
        row.control = Control::Slider;
        if (valueStrings.size() >= 2) {
            p.stepTexts = valueStrings;
            // Five texts give positions 0 to 4, so that each position has its own text.
            p.positions = int(valueStrings.size()) - 1;
        } else if (p.unit == kAudioUnitParameterUnit_Indexed && p.maxValue - p.minValue <= kMaxIndexedSteps &&
                   p.minValue == std::floor(p.minValue)) {
            // A range from 1 to 16 gets 15, one step for each whole number. A range that is too
            // wide or starts at a fraction keeps the default number of positions.
            p.positions = int(p.maxValue - p.minValue);
        }
        row.slider = new QSlider(Qt::Horizontal, content);
        row.slider->setObjectName(QStringLiteral("parameter_%1").arg(id));
        row.slider->setAccessibleName(name);
        // Set before valueChanged is connected, so that fitting the slider to its range cannot
        // change the parameter.
        row.slider->setRange(0, p.positions);
        row.slider->setPageStep(std::max(1, p.positions / 10));
        row.slider->setMinimumWidth(180);
        row.valueField = new QLineEdit(content);
        row.valueField->setObjectName(QStringLiteral("value_%1").arg(id));
        row.valueField->setAccessibleName(name);
        row.valueField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(row.slider, line, 1);
        grid->addWidget(row.valueField, line, 2);
        connect(row.slider, &QSlider::valueChanged, this,
                [this, self](int position) { setFromView(*self, self->valueAt(position)); });
        QLineEdit* field = row.valueField;
        // Reads the typed text in up to three ways: by the unit itself, as the name of a step, and
        // as a number. The first that succeeds decides, and the value goes through setFromView()
        // as a slider's does.
        connect(row.valueField, &QLineEdit::editingFinished, this, [this, self, field] {
            const QString typed = field->text().trimmed();
            AudioUnitParameterValue value = 0;
            bool ok = false;
            // The unit's own reading of the text first, then a number with an optional unit.
            if (self->flags & kAudioUnitParameterFlag_ValuesHaveStrings) {
                CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, typed.toUtf8().constData(),
                                                             kCFStringEncodingUTF8);
                AudioUnitParameterValueFromString request{self->id, text, 0};
                UInt32 requestSize = sizeof request;
                ok = AudioUnitGetProperty(mUnit, kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global,
                                          self->id, &request, &requestSize) == noErr;
                value = request.outValue;
                CFRelease(text);
            }
            for (int i = 0; !ok && i < self->stepTexts.size(); ++i)
                if (self->stepTexts[i].compare(typed, Qt::CaseInsensitive) == 0) {
                    // The index of a step's text is also its slider position.
                    value = self->valueAt(i);
                    ok = true;
                }
            if (!ok) {
                // Takes a number with a point or a comma and at most one word after it. "1,5 k" on
                // a frequency becomes 1500 and "250 ms" on a parameter in seconds 0.25. Any other
                // word is ignored, so "3 dB" is read as 3.
                static const QRegularExpression numberAndUnit(
                    QStringLiteral("^([-+]?(?:\\d+(?:[.,]\\d*)?|[.,]\\d+)(?:[eE][-+]?\\d+)?)\\s*(\\S*)$"));
                const auto match = numberAndUnit.match(typed);
                if (match.hasMatch()) {
                    double number = match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
                    const QString suffix = match.captured(2).toLower();
                    if (self->unit == kAudioUnitParameterUnit_Hertz && suffix.startsWith(QLatin1Char('k')))
                        number *= 1000.0;
                    else if (self->unit == kAudioUnitParameterUnit_Seconds && suffix == QLatin1String("ms"))
                        number /= 1000.0;
                    value = float(number);
                }
            }
            // An infinite or NaN value is refused here, before it can reach the clamping, which
            // has no sensible answer for NaN.
            if (ok && std::isfinite(value)) {
                setFromView(*self, value);
                return;
            }
            // Not a value: the field shows the current one again.
            AudioUnitParameterValue current = self->defaultValue;
            AudioUnitGetParameter(mUnit, self->id, kAudioUnitScope_Global, 0, &current);
            show(*self, current);
        });
        row.slider->setFocusPolicy(Qt::StrongFocus);  // the wheel gives no focus
        row.slider->installEventFilter(this);  // a double click returns to the default; the wheel
        // These two lists run in parallel and cover slider rows only, so their indexes are not
        // those of mRows.
        mSliders.push_back(row.slider);
        mParameterIDs.push_back(id);
    }
    const QString range = tr("%1 – %2, default %3 (double-click the slider)")
                              .arg(valueText(id, p.minValue), valueText(id, p.maxValue), valueText(id, p.defaultValue));
    row.name->setToolTip(p.unit == kAudioUnitParameterUnit_Boolean ? name : name + QStringLiteral("\n") + range);
    // A row has only the widgets of its own kind, and the other pointers are null.
    for (QWidget* w : {static_cast<QWidget*>(row.slider), static_cast<QWidget*>(row.checkBox),
                       static_cast<QWidget*>(row.list), static_cast<QWidget*>(row.valueField)})
        if (w) {
            w->setEnabled(!readOnly);
            w->setToolTip(row.name->toolTip());
        }
    // The row and its parameter are added one right after the other, which keeps p.row valid for
    // both vectors. It has to happen before show(), which looks the row up by that index.
    mRows.push_back(row);
    mParameters.push_back(std::move(parameter));
    if (mListener)
        AUListenerAddParameter(mListener, this, &address);
    // The default stands in if the unit does not give its current value.
    AudioUnitParameterValue value = p.defaultValue;
    AudioUnitGetParameter(mUnit, id, kAudioUnitScope_Global, 0, &value);
    show(p, value);
}

// Null for an id that has no row, for instance one beyond the limit of shown rows or one whose
// description could not be read.
AUGenericView::Parameter* AUGenericView::find(AudioUnitParameterID id) const
{
    for (const auto& p : mParameters)
        if (p->id == id)
            return p.get();
    return nullptr;
}

// Tries the unit's own text first, then the name of the nearest step, and then formats the number
// by its kind of unit. An id without a parameter gives the bare number.
QString AUGenericView::valueText(AudioUnitParameterID id, AudioUnitParameterValue value) const
{
    const Parameter* p = find(id);
    if (p == nullptr)
        return QString::number(value);
    if (p->flags & kAudioUnitParameterFlag_ValuesHaveStrings) {
        AudioUnitParameterStringFromValue request{id, &value, nullptr};
        UInt32 requestSize = sizeof request;
        if (AudioUnitGetProperty(mUnit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, id,
                                 &request, &requestSize) == noErr &&
            request.outString) {
            // The text is copied first and the reference then released. An empty text counts as no
            // answer, and the formatting below takes over.
            const QString text = fromCF(request.outString);
            CFRelease(request.outString);
            if (!text.isEmpty())
                return text;
        }
    }
    if (!p->stepTexts.isEmpty())
        return p->stepTexts.value(p->positionOf(value));
    const double v = value;
    const double magnitude = std::fabs(v);
    const int decimals = decimalsFor(p->maxValue - p->minValue);
    switch (p->unit) {
    case kAudioUnitParameterUnit_Boolean:
        // The middle of the range decides, as it does in show(), so text and check box agree. In a
        // range from 0 to 1, exactly 0.5 reads as off.
        return value > (p->minValue + p->maxValue) / 2 ? tr("On") : tr("Off");
    case kAudioUnitParameterUnit_Indexed:
    case kAudioUnitParameterUnit_MIDINoteNumber:
    case kAudioUnitParameterUnit_MIDIController:
        return number(std::round(v), 0);
    case kAudioUnitParameterUnit_Hertz:
        // The decimals shrink as the value grows: 50 reads "50.0 Hz", 440 "440 Hz", 1500 "1.50
        // kHz" and 12000 "12.0 kHz".
        if (magnitude >= 1000)
            return number(v / 1000, magnitude >= 10000 ? 1 : 2) + QStringLiteral(" kHz");
        return number(v, magnitude >= 100 ? 0 : 1) + QStringLiteral(" Hz");
    case kAudioUnitParameterUnit_Decibels:
        return number(v, magnitude >= 100 ? 0 : 1) + QStringLiteral(" dB");
    case kAudioUnitParameterUnit_Percent:
        return number(v, p->maxValue - p->minValue <= 10 ? 1 : 0) + QStringLiteral(" %");
    case kAudioUnitParameterUnit_Seconds:
        // Below one second the value is shown in milliseconds: 0.25 reads "250 ms", 0.005 "5.00
        // ms" and 1.5 "1.50 s".
        if (magnitude < 1)
            return number(v * 1000, magnitude < 0.01 ? 2 : 0) + QStringLiteral(" ms");
        return number(v, 2) + QStringLiteral(" s");
    case kAudioUnitParameterUnit_Milliseconds:
        return number(v, magnitude >= 100 ? 0 : 1) + QStringLiteral(" ms");
    case kAudioUnitParameterUnit_Cents:
        return number(v, 0) + QStringLiteral(" ct");
    case kAudioUnitParameterUnit_RelativeSemiTones:
        return number(v, 1) + QStringLiteral(" st");
    case kAudioUnitParameterUnit_BPM:
        return number(v, 1) + QStringLiteral(" BPM");
    case kAudioUnitParameterUnit_Degrees:
    case kAudioUnitParameterUnit_Phase:
        return number(v, 0) + QStringLiteral("°");
    case kAudioUnitParameterUnit_Octaves:
        return number(v, 2) + QStringLiteral(" oct");
    case kAudioUnitParameterUnit_SampleFrames:
        return number(v, 0) + QStringLiteral(" samples");
    case kAudioUnitParameterUnit_Meters:
        return number(v, 2) + QStringLiteral(" m");
    case kAudioUnitParameterUnit_Beats:
        return number(v, 2) + QStringLiteral(" beats");
    case kAudioUnitParameterUnit_Ratio:
        return number(v, 1) + QStringLiteral(":1");
    case kAudioUnitParameterUnit_Rate:
        return number(v, 2) + QStringLiteral("×");
    case kAudioUnitParameterUnit_CustomUnit:
        // A custom unit says nothing about a fitting precision, so the width of the range sets the
        // decimals.
        return p->unitName.isEmpty() ? number(v, decimals) : number(v, decimals) + QLatin1Char(' ') + p->unitName;
    default:
        return number(v, decimals);
    }
}

// The way of every edit made in the view. The listener and this view are named as the sender, so
// the change is not announced back to them, and show() has to bring slider and text into line
// here. If the unit refuses the value, the one it holds now is shown instead.
void AUGenericView::setFromView(Parameter& parameter, AudioUnitParameterValue value)
{
    const AudioUnitParameter address{mUnit, parameter.id, kAudioUnitScope_Global, 0};
    value = parameter.clamp(value);
    if (AUParameterSet(mListener, this, &address, value, 0) != noErr)
        AudioUnitGetParameter(mUnit, parameter.id, kAudioUnitScope_Global, 0, &value);
    show(parameter, value);
}

// Only displays and never writes to the unit. The signals are blocked because a slider knows just
// its positions: 440 on a logarithmic range from 20 to 20000 lands on position 447, which stands
// for about 438.6, and an unblocked slider would send that back as a new value.
void AUGenericView::show(Parameter& p, AudioUnitParameterValue value)
{
    const Row& row = mRows[p.row];
    if (row.slider) {
        const QSignalBlocker blocker(row.slider);
        row.slider->setValue(p.positionOf(value));
    }
    // A value being typed is left alone.
    if (row.valueField && !(row.valueField->hasFocus() && row.valueField->isModified()))
        row.valueField->setText(valueText(p.id, value));
    if (row.checkBox) {
        const QSignalBlocker blocker(row.checkBox);
        row.checkBox->setChecked(value > (p.minValue + p.maxValue) / 2);
    }
    if (row.list) {
        const QSignalBlocker blocker(row.list);
        // The value may lie between two entries, so the closest one is selected: with 0, 0.5 and
        // 1, a value of 0.3 picks 0.5. On a tie the earlier entry stays.
        size_t nearest = 0;
        for (size_t i = 1; i < p.listValues.size(); ++i)
            if (std::fabs(p.listValues[i] - value) < std::fabs(p.listValues[nearest] - value))
                nearest = i;
        row.list->setCurrentIndex(int(nearest));
    }
}

// Receives the changes made outside this view, such as automation or another editor. Ids without a
// row are passed over.
void AUGenericView::parameterChanged(void* refCon, void*, const AudioUnitParameter* parameter,
                                     AudioUnitParameterValue value)
{
    auto* view = static_cast<AUGenericView*>(refCon);
    if (parameter == nullptr || parameter->mAudioUnit != view->mUnit)
        return;
    if (Parameter* p = view->find(parameter->mParameterID))
        view->show(*p, value);
}

bool AUGenericView::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel scrolls the list; a slider or list takes it only once it has the focus (clicked or
    // tabbed to), as desktop toolkits do, so that scrolling never changes a value on its way.
    if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && !widget->hasFocus()) {
            // The viewport gets the event in the control's place, and returning true keeps the
            // control from handling it as well.
            QCoreApplication::sendEvent(mScrollArea->viewport(), event);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonDblClick)
        for (size_t i = 0; i < mRows.size(); ++i)
            if (mRows[i].slider == watched) {
                // The index of the row is also that of its parameter. Returning true keeps the
                // slider from treating the double click as a press that moves it.
                setFromView(*mParameters[i], mParameters[i]->defaultValue);
                return true;
            }
    return QWidget::eventFilter(watched, event);
}

// Also announces the size that build() gives the view, so whoever holds it can follow a changed
// parameter list.
void AUGenericView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Q_EMIT frameSizeChanged(size());
}
