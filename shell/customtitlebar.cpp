#include "customtitlebar.h"

#include <QQuickView>

CustomTitleBar::CustomTitleBar(QQuickView *view, const QString &closeWindowOption, QObject *parent)
    : QObject(parent), m_view(view), m_closeWindowOption(closeWindowOption)
{
}

void CustomTitleBar::minimizeTheWindow()
{
    m_view->showMinimized();
}

void CustomTitleBar::hideTheWindow()
{
    m_view->hide();
}

void CustomTitleBar::closeTheWindow()
{
    // The main window ignores close requests, so the program ends through
    // programExit whether or not the view accepted it.
    m_view->close();
    Q_EMIT programExit();
}

bool CustomTitleBar::windowVisible() const
{
    return m_view->isVisible();
}

void CustomTitleBar::setCloseWindowOption(bool isCloseWindowMinimize)
{
    const QString &target = isCloseWindowMinimize ? m_minimizeOption : m_exitOption;
    if (m_closeWindowOption == target)
        return;
    m_closeWindowOption = target;
    Q_EMIT closeWindowOptionChanged(target);
}

bool CustomTitleBar::isCloseWindowMinimize() const
{
    return m_closeWindowOption == m_minimizeOption;
}
