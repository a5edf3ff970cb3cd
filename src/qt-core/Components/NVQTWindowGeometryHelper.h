// Saves a top-level window's position and size as a small binary record and restores it after
// checking that the record still fits the screens that exist; when it does not, the window
// gets a default size and is placed by an alignment inside the primary screen's available
// area. Windows inherit it as a second base, restore in showEvent and save in closeEvent.
//
// Record: QDataStream version 19, big-endian: int32 magic 0x012CC41B, then tagged items (int8
// tag): 1 frame rectangle, 2 geometry rectangle, 5 keep-size mark (no payload), 3 int32 screen
// index (-1: not in the list), 4 that screen's rectangle (only for a valid index), -1 end.
// Rectangles are four int32 values: left, top, right, bottom.
//
// Threads: GUI thread.
#pragma once

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

class NVQTWindowGeometryHelper {
public:
    enum WindowStateFlags {
        // Fallback placement; other values of the bits 0x7 and 0xE0 centre.
        wsfAlignLeft = 0x1,
        wsfAlignRight = 0x2,
        wsfAlignHCenter = 0x4,
        wsfAlignTop = 0x20,
        wsfAlignBottom = 0x40,
        wsfAlignVCenter = 0x80,
        wsfKeepSize = 0x1000,      // saving: a restore keeps the window's current size
        wsfRestoreOnce = 0x10000,  // restoring: nothing once this helper has restored
    };
    Q_DECLARE_FLAGS(WindowStates, WindowStateFlags)

    explicit NVQTWindowGeometryHelper(QWidget* window);
    virtual ~NVQTWindowGeometryHelper();

    QByteArray retrieveGeometry(WindowStates flags) const;
    // An invalid size (-1 by -1) means "none" for either size.
    void applyGeometry(const QByteArray& record, WindowStates flags, const QSize& defaultSize, const QSize& minimumSize);

protected:
    struct Screen {
        QRect geometry;
        QRect availableGeometry;  // without menu bar and dock
    };
    // The screens in QGuiApplication::screens() order, the primary one's index, and the index
    // of the window's screen (-1 when it is not in the list). Tests replace them.
    virtual QList<Screen> screens() const;
    virtual int primaryScreenIndex() const;
    virtual int windowScreenIndex() const;

private:
    // Steps 2 to 6: the geometry to apply, or a reason to take the fallback.
    bool restoredGeometry(const QByteArray& record, QRect& geometry, const char*& failure) const;
    QRect fallbackGeometry(WindowStates flags, const QSize& defaultSize) const;

    QWidget* mWindow;
    bool mRestored = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(NVQTWindowGeometryHelper::WindowStates)
