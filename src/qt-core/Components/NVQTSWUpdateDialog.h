// Offers a found update (logo, texts, release notes, three buttons) and then shows the
// installer's download (progress and "Cancel"). It only reports the button pressed. The release
// notes are a web page whose clicked links open in the user's browser; when the page cannot be
// loaded (offline, server error) the dialog says so in a label of its own instead of the web
// engine's error page.
// Threads: GUI thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>
#include <QUrl>

class QAbstractButton;
class QProgressBar;
class QWebEngineView;

class NVQTSWUpdateTitleLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

class NVQTSWUpdateSubtitleLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

class NVQTSWUpdateDialog : public QDialog {
    Q_OBJECT
public:
    enum ButtonType { SkipButton = 0, CloseButton = 1, InstallButton = 2, CancelButton = 3 };

    explicit NVQTSWUpdateDialog(QWidget* parent);
    ~NVQTSWUpdateDialog() override;

    void setUpdateVersion(const QString& version);
    void setDownloading(bool downloading);
    bool isDownloading() const { return mDownloading; }
    void loadReleaseNotes(const QUrl& url);
    QString installedVersion() const { return mInstalledVersion; }
    QString updateVersion() const { return mUpdateVersion; }
    QWebEngineView* releaseNotesView() const { return mWebView; }

    virtual QString windowTitle() const;
    virtual QString buttonTitle(ButtonType button) const;
    virtual QString descriptionText() const;
    virtual QString infoText() const;
    virtual QString logoName() const;
    virtual QString applicationName() const;
    virtual QString releaseNotesUnavailableText() const;

    // Refreshes every text from the virtual operations (also done at every show).
    void updateControls();

signals:
    void buttonClicked(NVQTSWUpdateDialog::ButtonType button);

public slots:
    void onDownloadProgress(const QString& taskName, qlonglong inBytesReceived, qlonglong inBytesTotal);

private slots:
    void onInstallClicked();
    void onCloseClicked();
    void onSkipClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupForm();
    static void updateControl(QWidget* widget, const QString& text);
    void showReleaseNotes(bool loaded);

    QLabel* mLogo = nullptr;
    NVQTSWUpdateTitleLabel* mInfoText = nullptr;
    NVQTSWUpdateSubtitleLabel* mDescText = nullptr;
    QProgressBar* mProgressBar = nullptr;
    QLabel* mProgressText = nullptr;
    QAbstractButton* mSkip = nullptr;
    QAbstractButton* mClose = nullptr;
    QAbstractButton* mInstall = nullptr;
    QWebEngineView* mWebView = nullptr;
    NVQTSWUpdateSubtitleLabel* mNotesUnavailable = nullptr;
    QString mInstalledVersion;
    QString mUpdateVersion;
    bool mDownloading = false;
};
