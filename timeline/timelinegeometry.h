#pragma once

// How a day's strip is laid out: segments side by side, 8 pixels per frame,
// 8 pixels between two segments; the day's frames are numbered from 1
// through its segments in order. The QML timeline draws with the same numbers.

#include "sharedtypes.h"

#include <QList>

constexpr int TIMELINE_FRAME_WIDTH = 8;
constexpr int TIMELINE_APP_SPACING = 8;

namespace timelinegeometry {

// Sum of the widths plus the gaps between them; 0 without segments.
int dayWidth(const QList<AppItemInfo> &segments);

// The frame of the day at strip position x (gaps included, x >= 0), or -1
// when x lies in a gap. Past the last segment's following gap it is the
// day's last frame.
int frameAtStripPosition(const QList<AppItemInfo> &segments, int x);

// The frame under position `lengthOfApp` inside segment `appIndex`, counted
// in frame units of the day (gaps are not counted).
int frameAtSegmentPosition(const QList<AppItemInfo> &segments, int appIndex, int lengthOfApp);

// The x of the centre of the day's frame k. A frame past the day's end
// continues in steps of 8 past the last segment; frame 0 gives -12.
int centreOfFrame(const QList<AppItemInfo> &segments, int frameNumber);

} // namespace timelinegeometry
