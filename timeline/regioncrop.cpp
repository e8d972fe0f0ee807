#include "regioncrop.h"

#include <QtGlobal>

#include <cmath>

QRect regionCrop(const QSize &imageSize, float startx, float starty, float endx, float endy)
{
    const float width = endx - startx;
    const float height = endy - starty;
    if (!std::isfinite(startx) || !std::isfinite(starty) || !std::isfinite(width) || !std::isfinite(height))
        return QRect();
    // In double: a float far outside int must not overflow the conversion.
    const double x = std::trunc(double(startx));
    const double y = std::trunc(double(starty));
    const double w = std::trunc(double(width));
    const double h = std::trunc(double(height));
    if (w <= 0 || h <= 0)
        return QRect();
    const double left = qMax(x, 0.0);
    const double top = qMax(y, 0.0);
    const double right = qMin(x + w, double(imageSize.width()));
    const double bottom = qMin(y + h, double(imageSize.height()));
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}
