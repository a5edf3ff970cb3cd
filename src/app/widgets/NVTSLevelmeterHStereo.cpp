/*
 * Stacks two mono meters, the left channel on top and the right below, and forwards levels to
 * them. The form creates both bars during construction, so the other methods use its pointers
 * without null checks. Bar height and enabled state are applied to both bars together.
 */
#include "app/widgets/NVTSLevelmeterHStereo.h"

#include "app/widgets/NVTSLevelmeterHMono.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

struct NVTSLevelmeterHStereo::Form {
    QVBoxLayout* verticalLayout = nullptr;
    NVTSLevelmeterHMono* mTopBar = nullptr;
    NVTSLevelmeterHMono* mBottomBar = nullptr;

    void setupUi(QWidget* widget)
    {
        if (widget->objectName().isEmpty())
            widget->setObjectName(QStringLiteral("NVTSLevelmeterHStereo"));
        widget->resize(400, 18);
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        widget->setMinimumHeight(18);
        widget->setMaximumHeight(18);
        widget->setWindowTitle(QStringLiteral("Form"));
        verticalLayout = new QVBoxLayout(widget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(2);
        verticalLayout->setContentsMargins(0, 3, 0, 2);
        mTopBar = bar(widget, "mTopBar");
        mBottomBar = bar(widget, "mBottomBar");
        verticalLayout->addWidget(mTopBar);
        verticalLayout->addWidget(mBottomBar);
    }

    static NVTSLevelmeterHMono* bar(QWidget* parent, const char* name)
    {
        auto* meter = new NVTSLevelmeterHMono(parent);
        meter->setObjectName(QLatin1String(name));
        meter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        meter->setMinimumHeight(6);
        meter->setMaximumHeight(6);
        return meter;
    }
};

NVTSLevelmeterHStereo::NVTSLevelmeterHStereo(QWidget* parent)
    : QWidget(parent)
    , m_form(new Form)
{
    m_form->setupUi(this);
}

NVTSLevelmeterHStereo::~NVTSLevelmeterHStereo()
{
    // Frees only the struct of pointers; the layout and the bars belong to the widget as their
    // parent and are destroyed with it.
    delete m_form;
}

double NVTSLevelmeterHStereo::levelLeft() const
{
    return m_form->mTopBar->level();
}

void NVTSLevelmeterHStereo::setLevelLeft(double level)
{
    m_form->mTopBar->setLevel(level);
}

double NVTSLevelmeterHStereo::levelRight() const
{
    return m_form->mBottomBar->level();
}

void NVTSLevelmeterHStereo::setLevelRight(double level)
{
    m_form->mBottomBar->setLevel(level);
}

// Hides QWidget's non-virtual method of the same name, so a call through a QWidget pointer does
// not reach the bars. Each bar gets half of h less 4 pixels: 18 gives 9 - 4 = 5, and 19 also gives
// 5 because the division drops the remainder.
void NVTSLevelmeterHStereo::setFixedHeight(int h)
{
    // Below 8 pixels the bars get no height rather than a negative one.
    const int bar = std::max(0, h / 2 - 4);
    m_form->mTopBar->setFixedHeight(bar);
    m_form->mBottomBar->setFixedHeight(bar);
}

NVTSLevelmeterHMono* NVTSLevelmeterHStereo::topBar() const
{
    return m_form->mTopBar;
}

NVTSLevelmeterHMono* NVTSLevelmeterHStereo::bottomBar() const
{
    return m_form->mBottomBar;
}

void NVTSLevelmeterHStereo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // isEnabled() already holds the new state here. Qt does not re-enable an explicitly
        // disabled child along with its parent, so the bars must be set on both transitions.
        m_form->mTopBar->setEnabled(isEnabled());
        m_form->mBottomBar->setEnabled(isEnabled());
    }
    QWidget::changeEvent(event);
}
