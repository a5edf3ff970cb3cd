// The maker's news notification, a web page, in a dialog above the other windows with a single
// "Close" button. Links follow NVTSNotificationNavigation: the view keeps no local-file access
// and no script bridge.
// Threads: GUI thread only.
#pragma once

#include <QDialog>
#include <QUrl>

#include <memory>

class QAbstractButton;
class QWebEngineView;
class NVTSNotificationWindowWebEnginePage;

class NVTSNotificationWindow : public QDialog {
    Q_OBJECT
public:
    explicit NVTSNotificationWindow(QWidget* parent);
    ~NVTSNotificationWindow() override;

    void loadNotificationURL();
    void load(const QUrl& url);
    void styleButtons();
    static void styleButton(QAbstractButton* button, bool isDefault);

    QWebEngineView* webView() const;
    NVTSNotificationWindowWebEnginePage* page() const { return mPage; }

public slots:
    void loadStarted();
    void loadFinished(bool inSuccess);

private:
    struct Form;
    std::unique_ptr<Form> mForm;
    NVTSNotificationWindowWebEnginePage* mPage = nullptr;
};
