// CoreAudioKit stand-in: the editor views of Audio Units. A unit's own (custom) view is offered
// only where the simulation registers one; every unit has the generic view: a scrolling list of
// the unit's global parameters, each with its name and a control made for it: a check box for an
// on/off switch, a list for a parameter whose values have names, else a slider (on a logarithmic
// scale where the unit asks for one) beside a field showing the value with its unit, where a
// value can be typed. The view sets parameters through AUParameterSet, so every parameter
// listener hears them, and its own listener moves the controls when the unit or another client
// changes a parameter. At most 2000 parameters are shown. A unit whose parameter list changes
// (kAudioUnitProperty_ParameterList heard by an event listener) has its rows made again.
// Threads: GUI thread (the thread whose run loop delivers the view's parameter notices).
#pragma once

#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/AudioUnitUtilities.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;

// The property-info answer for the unit's custom view: true with a non-zero size only when a
// custom view is offered for that unit: one the simulation registers, or the plug-in's own view
// that its effect host shows (audio-toolbox/HostedEditors.h) where the program's windows are X11
// windows.
bool AUEditorHasCustomView(AudioUnit unit);
// The unit's custom view at the preferred size; null when there is none. The factory may throw.
QWidget* AUEditorCreateCustomView(AudioUnit unit, const QSize& preferredSize);

// The plug-in's own view, drawn by its effect host into a native child window of this widget.
// The host is asked for the view when the widget is first shown. It starts at the preferred
// size and takes the view's own size once the host shows it; a
// resizable view follows this widget's size. The GUI thread waits for nothing of the host's:
// its answers arrive as queued calls. Closing the widget closes the view in the host.
class AUHostedEditorView : public QWidget {
    Q_OBJECT
public:
    AUHostedEditorView(AudioUnit unit, const QSize& preferredSize, QWidget* parent = nullptr);
    ~AUHostedEditorView() override;

    AudioUnit audioUnit() const { return mUnit; }
    bool isShown() const { return mShown; }
    bool isResizable() const { return mResizable; }

Q_SIGNALS:
    // The host shows the view (at the size this widget then has).
    void editorShown(bool resizable);
    // There is no view any longer (none came up, it ended itself, or its host ended).
    void editorClosed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The host is asked for the view when the widget is first shown.
    void showEvent(QShowEvent* event) override;

private:
    void opened(QSize size, bool resizable);
    void resizedByPlugIn(QSize size);
    void closed();

    AudioUnit mUnit;
    class QWindow* mEmbed = nullptr;  // the native window the host's view is a child of
    QWidget* mContainer = nullptr;
    uint32_t mEditor = 0;
    bool mShown = false, mResizable = false, mFollowingPlugIn = false, mClosedSaid = false, mAsked = false;
};

class AUGenericView : public QWidget {
    Q_OBJECT
public:
    enum class Control { Slider, CheckBox, List };
    // One parameter's row; the pointers not of its control are null.
    struct Row {
        AudioUnitParameterID id = 0;
        Control control = Control::Slider;
        QLabel* name = nullptr;
        QSlider* slider = nullptr;
        QLineEdit* valueField = nullptr;  // slider rows: the value with its unit, editable
        QCheckBox* checkBox = nullptr;
        QComboBox* list = nullptr;
    };

    explicit AUGenericView(AudioUnit unit, QWidget* parent = nullptr);
    ~AUGenericView() override;

    AudioUnit audioUnit() const { return mUnit; }
    // Every global parameter's row, in the unit's list order.
    const std::vector<Row>& rows() const { return mRows; }
    // The rows shown as sliders: their sliders and, beside them, their parameter ids.
    const std::vector<QSlider*>& sliders() const { return mSliders; }
    const std::vector<AudioUnitParameterID>& parameterIDs() const { return mParameterIDs; }
    QScrollArea* scrollArea() const { return mScrollArea; }
    // The text the view shows for a parameter's value (its unit's text where it has one).
    QString valueText(AudioUnitParameterID id, AudioUnitParameterValue value) const;

Q_SIGNALS:
    // The view's frame changed size.
    void frameSizeChanged(const QSize& size);
    // The unit listed its parameters anew (an effect whose host made it): the rows were made
    // again and want this size.
    void parametersListed(const QSize& wanted);

protected:
    // A double click on a slider sets its parameter's default.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Parameter;
    // The rows of the unit's parameters as it lists them now (again when the list changes).
    void build();
    void addRow(AudioUnitParameterID id, int line);
    Parameter* find(AudioUnitParameterID id) const;
    // The user set a value: to the unit through the listener path, then to the row.
    void setFromView(Parameter& parameter, AudioUnitParameterValue value);
    // Shows a value without sending it anywhere.
    void show(Parameter& parameter, AudioUnitParameterValue value);
    static void parameterChanged(void* refCon, void* object, const AudioUnitParameter* parameter,
                                 AudioUnitParameterValue value);
    static void listChanged(void* refCon, void* object, const AudioUnitEvent* event, UInt64 hostTime,
                            AudioUnitParameterValue value);

    AudioUnit mUnit;
    AUParameterListenerRef mListener = nullptr;
    AUEventListenerRef mListListener = nullptr;  // the unit's parameter list changing
    QScrollArea* mScrollArea = nullptr;
    std::vector<Row> mRows;
    std::vector<std::unique_ptr<Parameter>> mParameters;  // beside mRows
    std::vector<QSlider*> mSliders;
    std::vector<AudioUnitParameterID> mParameterIDs;
};
