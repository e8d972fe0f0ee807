#pragma once

#include <QObject>
#include <QString>

// One recognised line of a region: its bounding box in whole pixels of the
// recognised region (origin at the region's top-left corner) and its text.
// Every setter announces, even an unchanged value.
class PreviewImageTextItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int x READ x WRITE setX NOTIFY xChanged)
    Q_PROPERTY(int y READ y WRITE setY NOTIFY yChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int textWidth READ textWidth WRITE setTextWidth NOTIFY textWidthChanged)
    Q_PROPERTY(int textHeight READ textHeight WRITE setTextHeight NOTIFY textHeightChanged)
public:
    explicit PreviewImageTextItem(QObject *parent = nullptr);

    int x() const;
    int y() const;
    QString text() const;
    int textWidth() const;
    int textHeight() const;

    void setX(int x);
    void setY(int y);
    void setText(const QString &text);
    void setTextWidth(int textWidth);
    void setTextHeight(int textHeight);

Q_SIGNALS:
    void xChanged();
    void yChanged();
    void textChanged();
    void textWidthChanged();
    void textHeightChanged();

private:
    int m_x = 0;
    int m_y = 0;
    QString m_text;
    int m_textWidth = 0;
    int m_textHeight = 0;
};
