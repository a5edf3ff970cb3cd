/*
 * Builds the page that turns the current audio configuration into a Padlume profile, and shows it
 * in a popover. The constructor creates the widgets, then setupUI fills the model popup and words
 * the button according to whether the app is installed and which models are connected. A click
 * either opens a web page or has the profile builder write a profile, whose file is then opened.
 * The text of the selected popup entry is what links setupUI to the export step.
 */
#include "app/views/NVTSExportToPadlumeViewController.h"

#include "app/controller/NVTSApplicationInformation.h"
#include "app/controller/NVTSPadlumeAppChecker.h"
#include "app/views/NVTSOverlayButtons.h"
#include "app/views/NVTSOverlayView.h"
#include "app/widgets/NVTSMenuButton.h"
#include "app/widgets/NVTSPopoverView.h"
#include "control-surface/NVTSPadlumeProfileBuilder.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const char* const kExportContext = "NVTSExportToPadlumeView";
// The position is the model number: setupUI looks it up in the probe's set and stores it as the
// item's value. ExportPadlumeProfile compares the same texts by position to pick the builder call,
// so a reordering has to be made in all these places.
const char* const kModelTexts[] = {"Padlume", "Padlume XL", "Padlume Dial", "Padlume Mini"};

NVTSExportToPadlumeViewController::ModelProbe& probe()
{
    // One probe is shared by all controllers. It stays empty until SetConnectedModelProbe is
    // called, and setupUI treats an empty probe as no connected model.
    static NVTSExportToPadlumeViewController::ModelProbe p;
    return p;
}

}  // namespace

// Has to be called before a controller is constructed to affect it, because the constructor's
// setupUI is what reads the probe.
void NVTSExportToPadlumeViewController::SetConnectedModelProbe(ModelProbe p) { probe() = std::move(p); }

NVTSExportToPadlumeViewController::NVTSExportToPadlumeViewController(
    std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
    std::shared_ptr<NVTSDeviceObserverUSB> usbDeviceObserver, QWidget* parent)
    : QObject(parent), mUSBDeviceObserver(std::move(usbDeviceObserver))
{
    // Created without a parent; the destructor deletes the view itself if it still has none by
    // then.
    mView = new QWidget();
    mView->setMinimumWidth(200);
    if (mView->objectName().isEmpty())
        mView->setObjectName(QStringLiteral("NVTSExportToPadlumeView"));
    mView->resize(968, 534);
    auto* grid = new QGridLayout(mView);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout"));
    auto tr = [](const char* text) { return QCoreApplication::translate(kExportContext, text); };
    auto* title = new QLabel(tr("Add To Padlume"), mView);
    title->setObjectName(QStringLiteral("label"));
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = new QLabel(tr("Create a profile in the <nobr>Padlume</nobr> app using your current audio "
                               "configuration. It's the fastest, easiest way to manage your sound."),
                            mView);
    text->setObjectName(QStringLiteral("label_2"));
    text->setTextFormat(Qt::RichText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* hint = new QLabel(tr("Select a model to continue."), mView);
    hint->setObjectName(QStringLiteral("label_3"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    mDeviceTypePopup = new NVTSMenuButton(mView);
    mDeviceTypePopup->setObjectName(QStringLiteral("mDeviceTypePopup"));
    mDeviceTypePopup->setProperty("text", QString());
    column->addWidget(mDeviceTypePopup);
    mExportButton = new NVTSOverlayActionButton(mView);
    mExportButton->setObjectName(QStringLiteral("mExportButton"));
    mExportButton->setDefault(true);
    mExportButton->setText(tr("Create profile"));
    column->addWidget(mExportButton);
    grid->addLayout(column, 0, 0);

    // Both calls use the popup and the button, so they come after the widgets are created.
    setupUI();
    setupConnections();
    mProfileBuilder = std::make_shared<NVTSPadlumeProfileBuilder>(std::move(configurationManager));
}

NVTSExportToPadlumeViewController::~NVTSExportToPadlumeViewController()
{
    if (mPopover) {
        // Disconnected first, because the closed handler would otherwise run during close(), emit
        // popoverClosed from a controller being destroyed and clear mPopover before the delete
        // below.
        disconnect(mPopover, nullptr, this, nullptr);
        mPopover->close();
        delete mPopover.data();
    }
    if (mView && !mView->parent())
        delete mView.data();
}

void NVTSExportToPadlumeViewController::setupUI()
{
    auto trEmpty = [](const char* text) { return QCoreApplication::translate("", text); };
    // Without the app the connected models are not probed. The popup is fixed to one entry, while
    // the button stays enabled because it then leads to the web page.
    if (!NVTSPadlumeAppChecker::GetPadlumeAppIsInstalled()) {
        mDeviceTypePopup->addItem(QString::fromLatin1(kModelTexts[0]), 0);
        mDeviceTypePopup->setEnabled(false);
        mExportButton->setText(trEmpty("Get Padlume"));
        return;
    }
    const std::set<int> connected = probe() ? probe()(mUSBDeviceObserver) : std::set<int>();
    // Entries are added in model order, and a popup row is not the model number: a probe result of
    // {1, 3} puts "Padlume XL" in row 0 and "Padlume Mini" in row 1. Numbers outside 0 to 3 are
    // ignored.
    for (int model = 0; model < 4; ++model)
        if (connected.count(model))
            mDeviceTypePopup->addItem(QString::fromLatin1(kModelTexts[model]), model);
    // With no known model connected, the first entry serves only as a placeholder and the button
    // is disabled, so no export can be started.
    if (mDeviceTypePopup->count() == 0) {
        mDeviceTypePopup->addItem(QString::fromLatin1(kModelTexts[0]), 0);
        mDeviceTypePopup->setEnabled(false);
        mExportButton->setText(trEmpty("Connect Padlume device"));
        mExportButton->setEnabled(false);
    }
}

void NVTSExportToPadlumeViewController::setupConnections()
{
    NVQTSafeConnect::SafeConnect(mExportButton, &QPushButton::clicked, this,
                                 &NVTSExportToPadlumeViewController::exportButtonClicked);
}

void NVTSExportToPadlumeViewController::exportButtonClicked()
{
    // Asked again at the click instead of relying on what setupUI found, so the installed state at
    // that moment decides the action.
    if (NVTSPadlumeAppChecker::GetPadlumeAppIsInstalled())
        ExportPadlumeProfile();
    else
        NVTSOverlayView::openURL("https://www.norvane.com/welcome-to-padlume");
}

void NVTSExportToPadlumeViewController::ExportPadlumeProfile()
{
    // The entry's text identifies the model, since the row number depends on which models were
    // connected.
    const QString selected = mDeviceTypePopup->item(mDeviceTypePopup->selectedIndex());
    std::string path;
    if (selected == QLatin1String(kModelTexts[0]))
        path = mProfileBuilder->CreatePLProfile();
    else if (selected == QLatin1String(kModelTexts[1]))
        path = mProfileBuilder->CreatePLXLProfile();
    else if (selected == QLatin1String(kModelTexts[2]))
        path = mProfileBuilder->CreatePLDialProfile();
    else if (selected == QLatin1String(kModelTexts[3]))
        path = mProfileBuilder->CreatePLMiniProfile();
    // The path is empty when the builder returns none and also when the selected text matches no
    // model.
    if (path.empty()) {
        // Nothing to open: the button says so and stays available for another try.
        mExportButton->setText(tr("Could not create profile"));
        mExportButton->setToolTip(QString::fromStdString(mProfileBuilder->GetLastError()));
        return;
    }
    // Checked before the file is opened, since opening it may itself start the app.
    if (!NVTSPadlumeAppChecker::GetPadlumeAppIsRunning())
        mExportButton->setText(QCoreApplication::translate("", "Please wait…"));
    // Stops further clicks from creating the profile again.
    mExportButton->setEnabled(false);
    NVTSApplicationInformation::OpenFileAtPath(path);
}

void NVTSExportToPadlumeViewController::showInPopover(QWidget* anchor)
{
    // A popover that is still there is presented again at the new anchor; a new one is made only
    // when none exists.
    if (!mPopover) {
        mPopover = new NVTSPopoverView(nullptr);
        mPopover->setContentsWidget(mView);
        // Made with the popover, so that presenting it again adds no second connection.
        NVQTSafeConnect::SafeConnect(mPopover.data(), &NVTSPopoverView::closed, this, [this] {
            Q_EMIT popoverClosed();
            // Tested again after the signal, because a receiver may have had the popover deleted.
            // deleteLater is used since the popover is still emitting closed at this point.
            if (mPopover)
                mPopover->deleteLater();
            // Cleared at once, not when the deferred deletion happens, so that a showInPopover
            // call in between does not present a popover about to be deleted.
            mPopover = nullptr;
        });
    }
    mPopover->present(anchor);
}
