#include "lumentracview.h"

#include <QKeyEvent>

LumentracView::LumentracView(QWindow *parent) : QQuickView(parent) {}

bool LumentracView::event(QEvent *e)
{
    if (e->type() == QEvent::Close) {
        Q_EMIT confirmQuit();
        // Ignored, so the window stays open until the close dialog is answered.
        e->ignore();
        return true;
    }
    return QQuickView::event(e);
}

void LumentracView::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        // Holding F1 must open the user guide once, so repeats are swallowed.
        if (e->isAutoRepeat())
            return;
        Q_EMIT keyF1Pressed();
    }
    QQuickView::keyPressEvent(e);
}
