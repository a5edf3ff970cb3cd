// Base of the full-window screens that take the mixer's place: a white styled layer or a
// translucent one, kept above and as large as its parent. Each time it is shown it styles the
// subclass's header and message labels, fills the two images beside them and connects the
// "SUPPORT" and "VISIT WEBSITE" link buttons (once per overlay). Subclasses hand over their
// widgets through the accessors; an overlay ignores configuration changes.
// Threads: GUI thread.
#pragma once

#include "app/widgets/NVTSMainWindowContentView.h"

#include <string>

class NVTSLabel;
class QAbstractButton;
class QLabel;

class NVTSOverlayView : public NVTSMainWindowContentView {
    Q_OBJECT
public:
    // styled: white background from the class sheet; otherwise a translucent layer.
    explicit NVTSOverlayView(bool styled, QWidget* parent = nullptr);
    ~NVTSOverlayView() override = 0;

    // Opens the text in the browser only when it is a valid, non-local URL whose scheme is
    // written exactly "http" or "https"; anything else is ignored.
    static void openURL(const std::string& url);
    // The rule openURL applies.
    static bool isWebURL(const QString& url);

private Q_SLOTS:
    void needHelpAction();
    void visitWebsiteAction();

protected:
    virtual void setupUI();
    virtual void setupConnections();
    virtual NVTSLabel* headerLabel() { return nullptr; }
    virtual NVTSLabel* messageLabel() { return nullptr; }
    virtual QLabel* leftMicrophoneImageView() { return nullptr; }
    virtual QLabel* rightCirroImageView() { return nullptr; }
    virtual QAbstractButton* supportButton() { return nullptr; }
    virtual QAbstractButton* visitWebsiteButton() { return nullptr; }
    virtual std::string leftMicrophonePNGName() { return "microphone"; }

    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followParent(QWidget* parent);
};
