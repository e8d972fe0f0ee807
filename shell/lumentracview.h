#pragma once

#include <QQuickView>

// The main window. The window manager's close request and the F1 key become
// signals for the controller instead of acting on the window, so the QML's
// close dialog decides whether the program ends.
class LumentracView : public QQuickView
{
    Q_OBJECT

public:
    explicit LumentracView(QWindow *parent = nullptr);

Q_SIGNALS:
    void confirmQuit();
    void keyF1Pressed();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};
