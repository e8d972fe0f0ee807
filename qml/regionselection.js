.pragma library
// Rules of region recognition: the rectangle drawn on the large image, its
// conversion to source pixels, and which part of each recognised line a
// mouse selection covers. Points are {x, y}; boxes {x, y, width, height}.

// Scale at which a source image fills an area keeping its aspect ratio.
function fitScale(areaWidth, areaHeight, sourceWidth, sourceHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return 0
    return Math.min(areaWidth / sourceWidth, areaHeight / sourceHeight)
}

function clampPoint(x, y, width, height) {
    return { x: Math.max(0, Math.min(x, width)), y: Math.max(0, Math.min(y, height)) }
}

// Minimum and maximum of each pair: the rectangle whatever the drag's direction.
function normalizedRect(startX, startY, endX, endY) {
    return { x1: Math.min(startX, endX), y1: Math.min(startY, endY),
             x2: Math.max(startX, endX), y2: Math.max(startY, endY) }
}

// A drag whose ends share an x or a y encloses nothing to recognise.
function isEmptyDrag(startX, startY, endX, endY) {
    return startX === endX || startY === endY
}

// The rectangle in pixels of the source image.
function toSourceRect(rect, scale) {
    return { x1: Math.round(rect.x1 / scale), y1: Math.round(rect.y1 / scale),
             x2: Math.round(rect.x2 / scale), y2: Math.round(rect.y2 / scale) }
}

// A version-4 UUID in text form, lower case, no braces.
function newTaskId() {
    var hex = "0123456789abcdef"
    var out = ""
    for (var i = 0; i < 36; ++i) {
        if (i === 8 || i === 13 || i === 18 || i === 23) {
            out += "-"
        } else if (i === 14) {
            out += "4"
        } else if (i === 19) {
            out += hex[8 + Math.floor(Math.random() * 4)]
        } else {
            out += hex[Math.floor(Math.random() * 16)]
        }
    }
    return out
}

// Point size of the invisible text of a line; never below 1 pt, which
// QML would refuse.
function linePointSize(textHeight) {
    return Math.max(1, Math.floor((textHeight - 2) / 2))
}

function inside(p, box) {
    return p !== null && p !== undefined
        && p.x >= box.x && p.x <= box.x + box.width
        && p.y >= box.y && p.y <= box.y + box.height
}

function withinBand(p, box) {
    return p.y >= box.y && p.y <= box.y + box.height
}

// Reading order of two points: by line, then by x. Two points count as one
// line when some recognised line's band holds both.
function readingOrder(a, b, boxes) {
    var sameLine = a.y === b.y
    for (var i = 0; !sameLine && i < boxes.length; ++i)
        sameLine = withinBand(a, boxes[i]) && withinBand(b, boxes[i])
    var aFirst = sameLine ? a.x <= b.x : a.y < b.y
    return aFirst ? { first: a, last: b } : { first: b, last: a }
}

// Where a point falls along a line box in reading order: before it (-1),
// after it (+1), or at an x of it (0 with x clamped to the box).
function positionAlong(p, box) {
    if (p.y < box.y)
        return { side: -1, x: box.x }
    if (p.y > box.y + box.height)
        return { side: 1, x: box.x + box.width }
    return { side: 0, x: Math.max(box.x, Math.min(p.x, box.x + box.width)) }
}

// The highlighted part of one line box: {offset, width} from the box's left.
// selectAll and a double click inside the box take the whole line; else the
// selection runs from the earlier to the later of press point S and current
// point C: a line holding only the first is selected from it to its end, a
// line holding only the last from its start to it, a line holding both
// between them, and every line wholly between them whole.
function highlight(box, s, c, d, selectAll, boxes) {
    var known = s !== null && c !== null && s !== undefined && c !== undefined
    return highlightOrdered(box, known ? readingOrder(s, c, boxes || [box]) : null, d, selectAll)
}

// highlight() with S and C already put in reading order (null when either is
// unknown): the order depends on all line boxes, so a layer of many lines
// works it out once for all of them instead of once per line.
function highlightOrdered(box, ordered, d, selectAll) {
    if (selectAll || inside(d, box))
        return { offset: 0, width: box.width }
    if (ordered === null || ordered === undefined)
        return { offset: 0, width: 0 }
    var from = positionAlong(ordered.first, box)
    var to = positionAlong(ordered.last, box)
    if (from.side > 0 || to.side < 0)
        return { offset: 0, width: 0 }
    var width = to.x - from.x
    if (width <= 0)
        return { offset: 0, width: 0 }
    return { offset: from.x - box.x, width: width }
}

// Where a line box's frame is drawn, in whole pixels of the layer: outside
// the line's writing, so that the glyphs' tops and feet (an underscore, a
// closing bracket, a colon) stay in sight. Each edge is up to `thickness`
// wide and a pixel off the writing; towards a line above or below it takes
// no more than its half of the rows between them, thinner (or none) where
// the lines stand close, so that it covers neither line's writing.
// Returns {left, top, right, bottom} of the frame's outer rectangle and the
// thickness of each edge: {left, top, right, bottom, topEdge, bottomEdge,
// sideEdge}.
function frameEdges(box, boxes, thickness) {
    var top = Math.floor(box.y), bottom = Math.ceil(box.y + box.height)
    var roomAbove = thickness + 1, roomBelow = thickness + 1
    for (var i = 0; i < boxes.length; ++i) {
        var other = boxes[i]
        if (other.x >= box.x + box.width || box.x >= other.x + other.width)
            continue
        if (other.y + other.height <= box.y)
            roomAbove = Math.min(roomAbove, Math.floor((top - Math.ceil(other.y + other.height)) / 2))
        else if (other.y >= box.y + box.height)
            roomBelow = Math.min(roomBelow, Math.floor((Math.floor(other.y) - bottom) / 2))
    }
    function edge(room) {
        var t = Math.max(0, Math.min(thickness, room))
        return { thickness: t, reach: t + (room > t ? 1 : 0) }
    }
    var above = edge(roomAbove), below = edge(roomBelow)
    return {
        left: Math.floor(box.x) - 1 - thickness, right: Math.ceil(box.x + box.width) + 1 + thickness,
        top: top - above.reach, bottom: bottom + below.reach,
        topEdge: above.thickness, bottomEdge: below.thickness, sideEdge: thickness
    }
}
