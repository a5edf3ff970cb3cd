#include "style/WindowHelperLinux.h"

#include <QWidget>

NQUWindowHelperLinux::NQUWindowHelperLinux(QWidget* widget) : NQUWindowHelperImp(widget), m_widget(widget) {}

void NQUWindowHelperLinux::update()
{
    ++m_updates;
}
