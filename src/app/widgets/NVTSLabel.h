// The application's label: font size, weight and text colours through the "NVTSLabel" sheet.
// Threads: GUI thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

class NVTSLabel : public QLabel {
    Q_OBJECT
public:
    explicit NVTSLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    NVTSLabel(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    bool setStringForPropertyKey(const QString& value, const char* key, bool repolish);
    bool setIntegerForPropertyKey(int value, const char* key, bool repolish);
    void setFontSize(int size);
    // 500, 600, 700 ("bold") and 800; other weights change nothing.
    void setFontWeight(QFont::Weight weight);
    // Written as #rrggbb: the alpha is dropped.
    void setTextColor(const QColor& color);
    void setDisabledTextColor(const QColor& color);
};
