// The application style while the style engine runs: Qt's own processing plus the engine's
// hooks. Widget hooks are guarded against re-entry (setting a style sheet polishes again).
// Threads: GUI thread.
#pragma once

#include <QProxyStyle>

class NQUStyleCore;

class NQUProxyStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over no base style (Qt's default); the hooks go to engine.
    explicit NQUProxyStyle(NQUStyleCore* engine);

    void polish(QApplication* application) override;
    void polish(QPalette& palette) override;
    void polish(QWidget* widget) override;
    void unpolish(QApplication* application) override;
    void unpolish(QWidget* widget) override;

private:
    NQUStyleCore* m_engine;
};
