#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

// Draws a desktop theme icon by name. Names the icon theme lacks are drawn
// from the program's own SVGs (":/image/icons/<name>.svg"). Symbolic icons
// ("-symbolic") are one-colour shapes and take the style's window text
// colour, so they stay legible in the dark and the light style.
class QoIcon : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString iconName READ iconName WRITE setIconName NOTIFY iconNameChanged)
public:
    explicit QoIcon(QQuickItem *parent = nullptr);

    QString iconName() const;
    void setIconName(const QString &name);

    void paint(QPainter *painter) override;

    // The picture for `name` at `size` device pixels: null when neither the
    // theme nor the program's SVGs know the name.
    static QImage renderIcon(const QString &name, const QSize &size);

Q_SIGNALS:
    void iconNameChanged();

private:
    QString m_iconName;
};
