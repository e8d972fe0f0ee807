#include "qoicon.h"

#include "styletheme.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

namespace {

QString fallbackPath(const QString &name)
{
    return QStringLiteral(":/image/icons/") + name + QStringLiteral(".svg");
}

bool isSymbolic(const QString &name)
{
    return name.endsWith(QLatin1String("-symbolic"));
}

} // namespace

QoIcon::QoIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(StyleTheme::instance(), &StyleTheme::themeChanged, this, [this] { update(); });
}

QString QoIcon::iconName() const
{
    return m_iconName;
}

void QoIcon::setIconName(const QString &name)
{
    if (m_iconName == name)
        return;
    m_iconName = name;
    Q_EMIT iconNameChanged();
    update();
}

QImage QoIcon::renderIcon(const QString &name, const QSize &size)
{
    if (name.isEmpty() || size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QIcon themed = QIcon::fromTheme(name);
    const QString path = fallbackPath(name);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!themed.isNull()) {
        themed.paint(&painter, image.rect());
    } else if (QFile::exists(path)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return QImage();
        renderer.render(&painter, QRectF(image.rect()));
    } else {
        return QImage();
    }
    if (isSymbolic(name)) {
        // Keep the shape's alpha, replace its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), StyleTheme::instance()->color(StyleTheme::ColorRole::WindowText));
    }
    return image;
}

void QoIcon::paint(QPainter *painter)
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (QSizeF(width(), height()) * ratio).toSize();
    QImage image = renderIcon(m_iconName, pixels);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}
