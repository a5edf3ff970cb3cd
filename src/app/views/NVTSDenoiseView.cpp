/*
 * Builds the speech-enhancement panel by hand and keeps its switch, slider and strength labels in
 * step. User input arrives through two stored connections and leaves as the panel's own signals.
 * The setters cut the matching connection, change the control and connect again, so values set by
 * the owner are not reported back to it.
 */
#include "app/views/NVTSDenoiseView.h"

#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSLinkRedirector.h"
#include "app/widgets/NVTSSwitch.h"
#include "app/widgets/NVTSWidget.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/svg/SvgImageUtils.h"
#include "style/widgets/Slider.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>

NVTSDenoiseView::NVTSDenoiseView(QWidget* parent) : QWidget(parent), ui(new Ui_NVTSDenoiseView)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("NVTSDenoiseView"));
    resize(400, 300);
    auto* main = new QGridLayout(this);
    main->setObjectName(QStringLiteral("gridLayoutMain"));
    main->setContentsMargins(0, 0, 0, 0);
    // A QWidget subclass paints no style-sheet background without its own paintEvent, whereas a
    // plain QWidget does, so all controls sit in this inner box.
    ui->dummyWidgetToMakeStylingWork = new QWidget(this);
    ui->dummyWidgetToMakeStylingWork->setObjectName(QStringLiteral("dummyWidgetToMakeStylingWork"));
    main->addWidget(ui->dummyWidgetToMakeStylingWork, 0, 0);
    auto* grid = new QGridLayout(ui->dummyWidgetToMakeStylingWork);
    grid->setObjectName(QStringLiteral("gridLayoutDummy"));
    grid->setSpacing(0);
    grid->setContentsMargins(12, 8, 12, 12);
    QWidget* box = ui->dummyWidgetToMakeStylingWork;
    ui->labelIcon = new QLabel(box);
    ui->labelIcon->setObjectName(QStringLiteral("labelIcon"));
    grid->addWidget(ui->labelIcon, 0, 0);
    grid->addItem(new QSpacerItem(11, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1);
    ui->labelHeader = new QLabel(QStringLiteral("Vocara"), box);
    ui->labelHeader->setObjectName(QStringLiteral("labelHeader"));
    grid->addWidget(ui->labelHeader, 0, 2);
    grid->addItem(new QSpacerItem(8, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 3);
    ui->helpButton = new NVTSImageButton(box);
    ui->helpButton->setObjectName(QStringLiteral("helpButton"));
    grid->addWidget(ui->helpButton, 0, 4);
    grid->addItem(new QSpacerItem(8, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 5);
    ui->switch_ = new NVTSSwitch(box);
    ui->switch_->setObjectName(QStringLiteral("switch_"));
    grid->addWidget(ui->switch_, 0, 6, Qt::AlignRight);
    ui->labelDescription = new QLabel(QStringLiteral("Description"), box);
    ui->labelDescription->setObjectName(QStringLiteral("labelDescription"));
    ui->labelDescription->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui->labelDescription->setWordWrap(true);
    grid->addWidget(ui->labelDescription, 1, 2);
    grid->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 2);
    ui->labelLogo = new QLabel(box);
    ui->labelLogo->setObjectName(QStringLiteral("labelLogo"));
    grid->addWidget(ui->labelLogo, 3, 2);
    grid->addItem(new QSpacerItem(0, 15, QSizePolicy::Minimum, QSizePolicy::Fixed), 4, 2);
    ui->slider = new NQUSlider(Qt::Horizontal, box);
    ui->slider->setObjectName(QStringLiteral("slider"));
    ui->slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid->addWidget(ui->slider, 5, 0, 1, 7);
    // Stands in column 7, beside the slider that spans columns 0 to 6, and so keeps the row at
    // least 24 pixels high.
    grid->addItem(new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Fixed), 5, 7);
    grid->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 6, 2);
    auto* labels = new QHBoxLayout;
    labels->setObjectName(QStringLiteral("horizontalLayout"));
    ui->labelWeak = new QLabel(QCoreApplication::translate("NVTSDenoiseView", "Weak"), box);
    ui->labelWeak->setObjectName(QStringLiteral("labelWeak"));
    labels->addWidget(ui->labelWeak);
    ui->labelStrong = new QLabel(QCoreApplication::translate("NVTSDenoiseView", "Strong"), box);
    ui->labelStrong->setObjectName(QStringLiteral("labelStrong"));
    ui->labelStrong->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels->addWidget(ui->labelStrong);
    grid->addLayout(labels, 7, 0, 1, 7);

    NVTSWidget::setPixmapOnLabel(ui->labelIcon, QStringLiteral("DenoiseStarbursts"), QSize(18, 18), Qt::white);
    setupLogo();
    setupDescription();
    setupHelpButton();
    ui->switch_->setChecked(false);
    // Setting the switch from code does not emit clicked, so the slider and its labels are
    // disabled by a direct call.
    processSwitchClicked(false);
    setupSwitchClickedConnection();
    setupSlider();
}

NVTSDenoiseView::~NVTSDenoiseView()
{
    // The handlers use this object and ui, so they are cut before ui is deleted.
    disconnect(switchConnection);
    disconnect(sliderConnection);
    // Frees just the struct of pointers; the widgets are children of the panel and go with the
    // QWidget base.
    delete ui;
}

void NVTSDenoiseView::setupLogo()
{
    const QString path = QString::fromStdString(NVQTRetinaSupport::GetNormalImageStr("DenoiseLogo", ":/images", "svg"));
    const QSize natural = NQUSvgImageUtils::defaultSizeFile(path);
    // An image without a usable size leaves the label empty and would otherwise lead to a division
    // by zero.
    if (natural.height() <= 0)
        return;
    // Scales to a height of 14 and keeps the proportions: a 100x28 image becomes 50x14.
    // Multiplying first matters in integer arithmetic, as 14 * (100 / 28) would give 42.
    NVTSWidget::setPixmapOnLabelPreservingColor(ui->labelLogo, QStringLiteral("DenoiseLogo"),
                                                QSize(14 * natural.width() / natural.height(), 14));
}

void NVTSDenoiseView::setupDescription()
{
    ui->labelDescription->setText(
        QCoreApplication::translate("", "Bring speech to the forefront \u2014 pure, clear, free of noise"));
}

void NVTSDenoiseView::setupHelpButton()
{
    ui->helpButton->setImageName(QStringLiteral("helpButton"));
    NVQTSafeConnect::SafeConnect(ui->helpButton, &QAbstractButton::clicked, this, [] {
        QDesktopServices::openUrl(
            QUrl(NVTSLinkRedirector::URLStringForRedirectorLink(QStringLiteral("tessaro_help_denoise"))));
    });
}

void NVTSDenoiseView::setupSlider()
{
    ui->slider->setRange(0, 100);
    setupSliderMovedConnection();
}

void NVTSDenoiseView::setupSwitchClickedConnection()
{
    // The controls are updated before the signal goes out, so a listener finds the panel in its
    // new state.
    switchConnection = connect(ui->switch_, &QAbstractButton::clicked, this, [this](bool on) {
        processSwitchClicked(on);
        Q_EMIT isPluginEnabledChanged(on);
    });
}

void NVTSDenoiseView::setupSliderMovedConnection()
{
    // The panel's signal is the direct target, so the slider position is passed on unchanged
    // during a drag.
    sliderConnection = connect(ui->slider, &QSlider::sliderMoved, this, &NVTSDenoiseView::enhancementValueChanged);
}

bool NVTSDenoiseView::isPluginEnabled() const
{
    return ui->switch_->isChecked();
}

void NVTSDenoiseView::setIsPluginEnabled(bool enabled)
{
    // Cut for the duration of the change and made anew below; skipping the reconnect would silence
    // the user's later clicks.
    disconnect(switchConnection);
    ui->switch_->setChecked(enabled);
    processSwitchClicked(enabled);
    setupSwitchClickedConnection();
}

int NVTSDenoiseView::enhancementValue() const
{
    return ui->slider->value();
}

void NVTSDenoiseView::setEnhancementValue(int value)
{
    // QSlider emits sliderMoved from setValue while the handle is held down, so an update arriving
    // during a drag would be reported as the user's.
    disconnect(sliderConnection);
    // The slider clamps to its range of 0 to 100: after 130 is set, enhancementValue() returns
    // 100.
    ui->slider->setValue(value);
    setupSliderMovedConnection();
}

// The switch, help button and description stay enabled, so the effect can be turned on again and
// looked up while off.
void NVTSDenoiseView::processSwitchClicked(bool enabled)
{
    ui->slider->setEnabled(enabled);
    ui->labelWeak->setEnabled(enabled);
    ui->labelStrong->setEnabled(enabled);
}
