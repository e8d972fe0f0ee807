#include "timelinegeometry.h"

#include <QtMath>

#include <algorithm>

namespace timelinegeometry {

int dayWidth(const QList<AppItemInfo> &segments)
{
    if (segments.isEmpty())
        return 0;
    int width = 0;
    for (const AppItemInfo &segment : segments)
        width += segment.timeLength;
    return width + TIMELINE_APP_SPACING * (segments.size() - 1);
}

int frameAtStripPosition(const QList<AppItemInfo> &segments, int x)
{
    int start = 0;
    int framesBefore = 0;
    for (const AppItemInfo &segment : segments) {
        const int end = start + segment.timeLength;
        if (x <= end) {
            const int offset = x == start ? 1 : x - start;
            return framesBefore + int(qCeil(offset / double(TIMELINE_FRAME_WIDTH)));
        }
        if (x < end + TIMELINE_APP_SPACING)
            return -1;
        framesBefore += segment.timeLength / TIMELINE_FRAME_WIDTH;
        start = end + TIMELINE_APP_SPACING;
    }
    return framesBefore;
}

int frameAtSegmentPosition(const QList<AppItemInfo> &segments, int appIndex, int lengthOfApp)
{
    int x = lengthOfApp;
    const int before = std::min(appIndex, int(segments.size()));
    for (int i = 0; i < before; ++i)
        x += segments.at(i).timeLength;
    if (lengthOfApp == 0)
        x += 1;
    return int(qCeil(x / double(TIMELINE_FRAME_WIDTH)));
}

int centreOfFrame(const QList<AppItemInfo> &segments, int frameNumber)
{
    const int n = segments.size();
    auto frames = [&](int i) { return segments.at(i).timeLength / TIMELINE_FRAME_WIDTH; };
    int base = 0;
    int rest = frameNumber;
    if (n >= 2 && frameNumber >= frames(0)) {
        int j = 0;
        int framesBefore = frames(0);
        base = segments.at(0).timeLength + TIMELINE_APP_SPACING;
        while (j < n - 2 && framesBefore + frames(j + 1) <= frameNumber) {
            framesBefore += frames(j + 1);
            base += segments.at(j + 1).timeLength + TIMELINE_APP_SPACING;
            ++j;
        }
        rest = frameNumber - framesBefore;
    }
    const int half = TIMELINE_FRAME_WIDTH / 2;
    if (rest > 0)
        return base + (rest - 1) * TIMELINE_FRAME_WIDTH + half;
    // The last frame of the segment that ends one gap before `base`.
    return base - TIMELINE_APP_SPACING - half;
}

} // namespace timelinegeometry
