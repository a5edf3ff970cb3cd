// Static helpers for widgets: tinted SVG pixmaps on labels, dynamic-property setters that
// report whether they changed anything (callers repolish only then), elided text, and
// enabling, hiding and clearing helpers.
// Threads: GUI thread.
#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>

class QEvent;
class QFont;
class QLabel;
class QLayout;
class QObject;
class QRect;
class QSize;
class QWidget;

class NVTSWidget {
public:
    static void setPixmapOnLabel(QLabel* label, const QString& imageName, const QSize& size, const QColor& color);
    static void setPixmapOnLabelPreservingColor(QLabel* label, const QString& imageName, const QSize& size);

    static bool setColorForPropertyKey(QObject* object, const QColor& color, const char* key);
    static bool setStringForPropertyKey(QObject* object, const QString& value, const char* key);
    static bool setBooleanForPropertyKey(QObject* object, bool value, const char* key);
    static bool setIntegerForPropertyKey(QObject* object, int value, const char* key);

    static void setRetainSizeWhenHiddenOfWidget(QWidget* widget);
    static void hideWidgetWithRetainedSize(QWidget* widget);
    // Global origin of to minus that of from; (0, 0) when either is null.
    static QPoint getRelativePosition(const QWidget* from, const QWidget* to);
    static void showOrHidePointingHandCursor(QWidget* widget, QEvent* event);
    static QString elidedText(const QString& text, const QFont& font, int width, QRect* boundingRect = nullptr);
    static void deleteAllContentsFromLayout(QLayout* layout);
    static bool controlKeyPressed();
    // Disables every descendant of parent except the exceptions and their ancestors below parent.
    static void disableAllChildrenExcept(QWidget* parent, const QList<QWidget*>& exceptions);
};
