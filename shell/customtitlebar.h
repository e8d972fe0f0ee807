#pragma once

#include <QObject>
#include <QString>

class QQuickView;

// Window operations of the frameless main window for its QML title bar, and
// the close-window choice the user made ("minimize" to the tray or "exit").
class CustomTitleBar : public QObject
{
    Q_OBJECT

public:
    CustomTitleBar(QQuickView *view, const QString &closeWindowOption, QObject *parent = nullptr);

    Q_INVOKABLE void minimizeTheWindow();
    Q_INVOKABLE void hideTheWindow();
    Q_INVOKABLE void closeTheWindow();
    Q_INVOKABLE bool windowVisible() const;
    Q_INVOKABLE void setCloseWindowOption(bool isCloseWindowMinimize);
    Q_INVOKABLE bool isCloseWindowMinimize() const;

Q_SIGNALS:
    void programExit();
    void closeWindowOptionChanged(QString closeWindowOption);

private:
    QQuickView *m_view;
    QString m_closeWindowOption;
    const QString m_minimizeOption = QStringLiteral("minimize");
    const QString m_exitOption = QStringLiteral("exit");
};
