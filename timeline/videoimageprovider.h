#pragma once

#include <QQuickImageProvider>

class VideoReader;

// Serves the QML the frames VideoReader keeps: the hover preview
// ("previewImg" + counter), the large image ("curShowImg" + counter) and the
// search results ("textsearch" / "imagesearch" + position + generation). It
// holds no image itself; the engine owns it.
class VideoImageProvider : public QQuickImageProvider
{
public:
    // The id the engine knows the provider by; every image source the
    // timeline hands to the QML starts with it and a "/".
    static constexpr char PROVIDER_ID[] = "videoImageProvider";

    explicit VideoImageProvider(VideoReader *reader);
    ~VideoImageProvider() override;

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Whether the last hover preview served was null (true before any).
    bool isPreviewImgNull() const;

private:
    VideoReader *videoReader;
    bool previewImgNull;
};
