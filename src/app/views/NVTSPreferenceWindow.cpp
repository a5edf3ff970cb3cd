/*
 * Builds the preferences window around the content of its controller and pins it to one fixed
 * size. The constructor hands the configuration manager on to the controller and keeps no copy.
 * Each show restores the stored position and then has the controller refresh its controls, and
 * each close writes the position back under the same key, so the two event handlers form a pair.
 */
#include "app/views/NVTSPreferenceWindow.h"

#include "app/views/NVTSPreferenceViewController.h"
#include "qt-core/Components/NVQTBaseApplication.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "qt-core/Components/NVQTSystemUtility.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLocale>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
// Read in showEvent and written in closeEvent; a changed key loses the stored position.
constexpr char kPreferenceGeometryKey[] = "preference";
constexpr int kFrenchExtraWidth = 80;
}  // namespace

NVTSPreferenceWindow::NVTSPreferenceWindow(std::shared_ptr<NVTSEngineConfigurationManager> manager, QWidget* parent)
    : QWidget(parent, Qt::Window), NVQTWindowGeometryHelper(this) {
    setWindowFlags((windowFlags() & ~Qt::WindowMinimizeButtonHint) | Qt::CustomizeWindowHint);

    auto* cancel = new QShortcut(QKeySequence::Cancel, this);
    cancel->setContext(Qt::WindowShortcut);
    // Closing by shortcut goes through close(), so closeEvent still stores the position.
    NVQTSafeConnect::SafeConnect(cancel, &QShortcut::activated, this, &QWidget::close);
    auto* quit = new QShortcut(NVQTBaseApplication::QuitShortcut(), this);
    quit->setContext(Qt::WindowShortcut);
    // onQuit is a signal, so the shortcut is only passed on; whoever listens decides about
    // quitting.
    NVQTSafeConnect::SafeConnect(quit, &QShortcut::activated, this, &NVTSPreferenceWindow::onQuit);

    setWindowTitle(QCoreApplication::translate("", "Preferences"));

    mLayout = new QVBoxLayout(this);
    mLayout->setContentsMargins(0, 10, 0, 0);
    mController = new NVTSPreferenceViewController(std::move(manager), this);
    mLayout->addWidget(mController->contentWidget());

    // Can only be measured once the content is in the layout; before that the minimum size would
    // leave it out.
    QSize size = mLayout->minimumSize();
    setMinimumSize(size);
    setMaximumSize(size);
    setProperty("nqss-uses-parent", true);

    // Reduces the first interface language to its bare code, so "fr-CA" becomes "fr" and gets 80
    // pixels more width. An empty language list yields an empty string and no extra width.
    const QString language = QLocale().uiLanguages().value(0).split('-').value(0);
    if (language == QLocale::languageToCode(QLocale::French)) size.rwidth() += kFrenchExtraWidth;
    setMinimumSize(size);
    setMaximumSize(size);
}

NVTSPreferenceWindow::~NVTSPreferenceWindow() = default;

void NVTSPreferenceWindow::BringWindowToFront() { NVQTSystemUtility::BringWindowToFront(this, false); }

void NVTSPreferenceWindow::showEvent(QShowEvent* event) {
    const NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    applyGeometry(preferences ? preferences->GetWindowGeometry(kPreferenceGeometryKey) : QByteArray(),
                  WindowStates(wsfAlignHCenter | wsfAlignVCenter), QSize(-1, -1), QSize(-1, -1));
    // Runs at each show, so changes made while the window was hidden appear in the controls.
    mController->updateUI();
    QWidget::showEvent(event);
}

void NVTSPreferenceWindow::closeEvent(QCloseEvent* event) {
    if (NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance())
        preferences->SetWindowGeometry(kPreferenceGeometryKey, retrieveGeometry({}));
    QWidget::closeEvent(event);
}
