// The horizontal two-bar level meter: left channel above, right channel below. Levels 0..1
// pass straight to the bars.
// Threads: GUI thread.
#pragma once

#include <QWidget>

class NVTSLevelmeterHMono;

class NVTSLevelmeterHStereo : public QWidget {
    Q_OBJECT
public:
    struct Form;

    explicit NVTSLevelmeterHStereo(QWidget* parent = nullptr);
    ~NVTSLevelmeterHStereo() override;

    double levelLeft() const;
    void setLevelLeft(double level);
    double levelRight() const;
    void setLevelRight(double level);
    // Each bar gets floor(h / 2) - 4 (at least 0); the widget's own height is left alone.
    void setFixedHeight(int h);

    NVTSLevelmeterHMono* topBar() const;
    NVTSLevelmeterHMono* bottomBar() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    Form* m_form;
};
