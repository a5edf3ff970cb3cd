#include "style/ProxyStyle.h"

#include "style/StyleCore.h"

#include <QWidget>

namespace {
const char* const kPolishMark = ".nqss-reentrant-polish";
const char* const kUnpolishMark = ".nqss-reentrant-unpolish";
}  // namespace

NQUProxyStyle::NQUProxyStyle(NQUStyleCore* engine) : QProxyStyle(static_cast<QStyle*>(nullptr)), m_engine(engine) {}

void NQUProxyStyle::polish(QApplication* application)
{
    QProxyStyle::polish(application);
    m_engine->polish(application);
}

void NQUProxyStyle::polish(QPalette& palette)
{
    QProxyStyle::polish(palette);
    m_engine->polish(palette);
}

void NQUProxyStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (widget->property(kPolishMark).toBool())
        return;
    widget->setProperty(kPolishMark, true);
    m_engine->polish(widget);
    widget->setProperty(kPolishMark, false);
}

void NQUProxyStyle::unpolish(QApplication* application)
{
    m_engine->unpolish(application);
    QProxyStyle::unpolish(application);
}

void NQUProxyStyle::unpolish(QWidget* widget)
{
    if (!widget->property(kUnpolishMark).toBool()) {
        widget->setProperty(kUnpolishMark, true);
        m_engine->unpolish(widget);
        widget->setProperty(kUnpolishMark, false);
    }
    QProxyStyle::unpolish(widget);
}
