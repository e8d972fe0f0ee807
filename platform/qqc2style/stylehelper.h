#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

// The attached object of StyleHelper: what one QML item asks of the desktop
// style. buttonType names the look of a button ("MinButton" flat tool
// button, "CloseButton" with a red hover, "BlueButton" accented); the colour
// roles follow the desktop's dark or light style.
class StyleHelperAttached : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString buttonType READ buttonType WRITE setButtonType NOTIFY buttonTypeChanged)
    Q_PROPERTY(QFont font READ font NOTIFY fontChanged)
    Q_PROPERTY(QColor textcolorrole READ textcolorrole NOTIFY paletteChanged)
    Q_PROPERTY(QColor windowtextcolorrole READ windowtextcolorrole NOTIFY paletteChanged)
    Q_PROPERTY(QColor basecolorrole READ basecolorrole NOTIFY paletteChanged)
    Q_PROPERTY(QColor alternatebasecolorrole READ alternatebasecolorrole NOTIFY paletteChanged)
    Q_PROPERTY(QColor windowcolorrole READ windowcolorrole NOTIFY paletteChanged)
    Q_PROPERTY(QColor highlightcolorrole READ highlightcolorrole NOTIFY paletteChanged)
    Q_PROPERTY(QColor buttoncolorrole READ buttoncolorrole NOTIFY paletteChanged)
    Q_PROPERTY(QColor midlightcolorrole READ midlightcolorrole NOTIFY paletteChanged)
    Q_PROPERTY(QColor midcolorrole READ midcolorrole NOTIFY paletteChanged)
    Q_PROPERTY(QColor linkcolorrole READ linkcolorrole NOTIFY paletteChanged)
public:
    explicit StyleHelperAttached(QObject *parent = nullptr);

    QString buttonType() const;
    void setButtonType(const QString &type);
    QFont font() const;
    QColor textcolorrole() const;
    QColor windowtextcolorrole() const;
    QColor basecolorrole() const;
    QColor alternatebasecolorrole() const;
    QColor windowcolorrole() const;
    QColor highlightcolorrole() const;
    QColor buttoncolorrole() const;
    QColor midlightcolorrole() const;
    QColor midcolorrole() const;
    QColor linkcolorrole() const;

Q_SIGNALS:
    void buttonTypeChanged();
    void fontChanged();
    void paletteChanged();

private:
    QString m_buttonType;
};

class StyleHelper : public QObject
{
    Q_OBJECT
public:
    explicit StyleHelper(QObject *parent = nullptr);
    static StyleHelperAttached *qmlAttachedProperties(QObject *object);
};

QML_DECLARE_TYPEINFO(StyleHelper, QML_HAS_ATTACHED_PROPERTIES)
