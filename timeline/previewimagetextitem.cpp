#include "previewimagetextitem.h"

PreviewImageTextItem::PreviewImageTextItem(QObject *parent)
    : QObject(parent)
{
}

int PreviewImageTextItem::x() const
{
    return m_x;
}

int PreviewImageTextItem::y() const
{
    return m_y;
}

QString PreviewImageTextItem::text() const
{
    return m_text;
}

int PreviewImageTextItem::textWidth() const
{
    return m_textWidth;
}

int PreviewImageTextItem::textHeight() const
{
    return m_textHeight;
}

void PreviewImageTextItem::setX(int x)
{
    m_x = x;
    Q_EMIT xChanged();
}

void PreviewImageTextItem::setY(int y)
{
    m_y = y;
    Q_EMIT yChanged();
}

void PreviewImageTextItem::setText(const QString &text)
{
    m_text = text;
    Q_EMIT textChanged();
}

void PreviewImageTextItem::setTextWidth(int textWidth)
{
    m_textWidth = textWidth;
    Q_EMIT textWidthChanged();
}

void PreviewImageTextItem::setTextHeight(int textHeight)
{
    m_textHeight = textHeight;
    Q_EMIT textHeightChanged();
}
