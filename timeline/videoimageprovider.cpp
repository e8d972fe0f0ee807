#include "videoimageprovider.h"

#include "videoreader.h"

VideoImageProvider::VideoImageProvider(VideoReader *reader)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , videoReader(reader)
    , previewImgNull(true)
{
}

VideoImageProvider::~VideoImageProvider() = default;

QImage VideoImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Images are served at their stored size; the size out-parameter is
    // left alone.
    Q_UNUSED(size)
    Q_UNUSED(requestedSize)
    // The ids the program writes match exactly one test; for any other the
    // last match decides.
    QImage result;
    if (id.contains(QLatin1String("previewImg"))) {
        result = videoReader->getPreviewImage();
        previewImgNull = result.isNull();
    }
    if (id.contains(QLatin1String("curShowImg")))
        result = videoReader->getCurShowImage();
    if (id.contains(QLatin1String("textsearch")))
        result = videoReader->getTextSearchResultImage(id);
    if (id.contains(QLatin1String("imagesearch")))
        result = videoReader->getImageSearchResultImage(id);
    return result;
}

bool VideoImageProvider::isPreviewImgNull() const
{
    return previewImgNull;
}
