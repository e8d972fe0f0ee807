.pragma library
// Geometry of the timeline strip. Positions are in pixels; "strip" means
// strip coordinates (0 = start of the oldest loaded day), "view" means the
// visible part (0 = left edge of the visible strip). Bars are laid out with
// the same numbers as the C++ side: 8 pixels per frame, 8 between runs.

// Largest offset of the strip; 0 while the content fits.
function maxContentX(contentWidth, stripWidth) {
    return Math.max(0, contentWidth - stripWidth)
}

// Where the knob rests (view coordinates): at the end of content narrower
// than the visible strip, else at the right end of the visible strip.
function indicatorRestX(contentWidth, stripWidth) {
    return contentWidth < stripWidth ? contentWidth : stripWidth
}

// Whether a timeline x (visible strip starts at `margin`) lies on the strip.
function onVisibleStrip(globalX, margin, stripWidth) {
    return globalX >= margin && globalX <= margin + stripWidth
}

// Where the knob goes for a pointer at timeline x: within the visible strip
// and not past the end of the content.
function knobViewX(globalX, margin, stripWidth, contentWidth, contentX) {
    var x = globalX - margin
    return Math.max(0, Math.min(x, stripWidth, contentWidth - contentX))
}

// Strip x under a timeline x.
function stripX(globalX, margin, contentX) {
    return globalX - margin + contentX
}

// Strip x for a hover over the knob: never the pixel past the visible strip.
function knobHoverStripX(globalX, margin, stripWidth, contentX) {
    return Math.min(globalX - margin, stripWidth - 1) + contentX
}

// The knob's centre for the automatic large image: one pixel left when it
// sits exactly at the end of the content, where no frame lies.
function autoImageGlobalX(knobX, margin, contentWidth, contentX) {
    var x = knobX + margin
    return knobX + contentX >= contentWidth ? x - 1 : x
}

// The day under strip x: {row, x} with x measured from the start of the
// day's bars (label excluded), or null. days: [{x, width, labelWidth}].
function dayAt(days, sx) {
    for (var i = 0; i < days.length; ++i) {
        var d = days[i]
        if (sx >= d.x && sx < d.x + d.width)
            return { row: i, x: sx - d.x - d.labelWidth }
    }
    return null
}

// One wheel step. Forward (delta > 0) moves toward older days and asks for
// more of them once fewer than one strip width remain to the left.
function wheelStep(contentX, moveSpace, maxX, delta, stripWidth) {
    if (delta > 0) {
        var target = contentX - moveSpace
        if (target >= 0)
            return { contentX: target, loadOlder: target < stripWidth }
        return { contentX: 0, loadOlder: false }
    }
    if (delta < 0)
        return { contentX: Math.min(contentX + moveSpace, maxX), loadOlder: false }
    return { contentX: contentX, loadOlder: false }
}

function previousPage(contentX, stripWidth) {
    var target = contentX - stripWidth
    if (target >= 0)
        return { contentX: target, loadOlder: target < 2 * stripWidth }
    return { contentX: 0, loadOlder: false }
}

function nextPage(contentX, stripWidth, maxX) {
    if (maxX <= 0)
        return 0
    return Math.min(contentX + stripWidth, maxX)
}

function previousPageEnabled(contentX) {
    return contentX > 0
}

function nextPageEnabled(contentX, contentWidth, stripWidth) {
    return contentWidth >= stripWidth && contentX < maxContentX(contentWidth, stripWidth)
}

// Strip x where the bars of day `row` begin. days as for dayAt; 0 when the
// row is not loaded.
function dayBarsStart(days, row) {
    if (row < 0 || row >= days.length)
        return 0
    return days[row].x + days[row].labelWidth
}

// Centres a search result's frame: {contentX, knobX} (knob in view coordinates).
function centreOnTarget(target, stripWidth, contentWidth) {
    var maxX = maxContentX(contentWidth, stripWidth)
    var half = stripWidth / 2
    if (target - half <= 0 || contentWidth <= stripWidth)
        return { contentX: 0, knobX: target }
    if (target - half >= maxX)
        return { contentX: maxX, knobX: target - maxX }
    return { contentX: target - half, knobX: half }
}

// Left edge of the hover card for a pointer at p on a page of width W.
function hoverCardX(p, cardWidth, pageWidth) {
    if (p - cardWidth / 2 <= 0)
        return 0
    if (p + cardWidth > pageWidth)
        return pageWidth - cardWidth
    return p - cardWidth / 2
}

// Start of each run within its day's bars: runs side by side, `spacing`
// pixels apart. widths: the runs' widths in order.
function runStarts(widths, spacing) {
    var starts = []
    var x = 0
    for (var i = 0; i < widths.length; ++i) {
        starts.push(x)
        x += widths[i] + spacing
    }
    return starts
}

// Number of starts at or before x (starts ascending).
function startsUpTo(starts, x) {
    var low = 0
    var high = starts.length
    while (low < high) {
        var mid = (low + high) >> 1
        if (starts[mid] <= x)
            low = mid + 1
        else
            high = mid
    }
    return low
}

// The runs of a day's bars (starts as runStarts gives, barsWidth their
// total width) that meet the span [from, to) of bar coordinates:
// {first, last}, with last < first when none does.
function runsInSpan(starts, barsWidth, from, to) {
    if (starts.length === 0 || to <= 0 || from >= barsWidth || to <= from)
        return { first: 0, last: -1 }
    var first = Math.max(0, startsUpTo(starts, from) - 1)
    // Runs that start at `to` or later lie outside.
    var last = startsUpTo(starts, to) - 1
    if (last >= 0 && starts[last] === to)
        last -= 1
    return { first: first, last: last }
}

// How a window of consecutive runs moves from `current` to `wanted` (both
// {first, last}, empty when last < first) while keeping the runs both hold.
// When it keeps none, it clears and appends runs appendFrom..appendTo.
// Otherwise it removes removeFront runs at the front and removeBack at the
// back, puts `prepend` runs from wanted.first on in front, and appends runs
// appendFrom..appendTo.
function windowSteps(current, wanted) {
    var keeps = current.last >= current.first && wanted.last >= wanted.first
                && wanted.last >= current.first && wanted.first <= current.last
    if (!keeps)
        return { clear: true, removeFront: 0, removeBack: 0, prepend: 0, appendFrom: wanted.first, appendTo: wanted.last }
    return {
        clear: false,
        removeFront: Math.max(0, wanted.first - current.first),
        removeBack: Math.max(0, current.last - wanted.last),
        prepend: Math.max(0, current.first - wanted.first),
        appendFrom: current.last + 1,
        appendTo: wanted.last
    }
}
