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
    // Not close(): the main window turns a close request into the close
    // dialog's flow (raise, then ask), which would bring the window back and
    // ask again on the way out. Hidden, the window is gone at once; the
    // program ends through programExit.
    m_view->hide();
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
