import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import "qrc:/qml/timeaxis.js" as Geometry

// The timeline: geometry rules as tables, then the strip in the window with
// hovering, pressing and dragging, the knob, wheel and page buttons.
Item {
    id: host
    width: 1920
    height: 1034

    TestCase {
        name: "TimeAxisGeometry"

        function test_wheel_data() {
            return [
                { tag: "forward near the start loads older days", x: 500, step: 100, max: 3000, delta: 120, strip: 1000, want: 400, load: true },
                { tag: "forward far from the start", x: 2500, step: 100, max: 3000, delta: 120, strip: 1000, want: 2400, load: false },
                { tag: "forward from less than a step goes to 0 without loading", x: 50, step: 100, max: 3000, delta: 120, strip: 1000, want: 0, load: false },
                { tag: "forward landing exactly on 0", x: 100, step: 100, max: 3000, delta: 120, strip: 1000, want: 0, load: true },
                { tag: "backward stops at the maximum", x: 2950, step: 100, max: 3000, delta: -120, strip: 1000, want: 3000, load: false },
                { tag: "backward while the content fits", x: 0, step: 100, max: 0, delta: -120, strip: 1000, want: 0, load: false }
            ]
        }

        function test_wheel(data) {
            var r = Geometry.wheelStep(data.x, data.step, data.max, data.delta, data.strip)
            compare(r.contentX, data.want)
            compare(r.loadOlder, data.load)
        }

        function test_pages_data() {
            return [
                { tag: "back within two strips loads", x: 2500, strip: 1000, max: 4000, back: 1500, load: true, next: 3500 },
                { tag: "back far from the start", x: 3500, strip: 1000, max: 4000, back: 2500, load: false, next: 4000 },
                { tag: "back from less than a strip", x: 500, strip: 1000, max: 4000, back: 0, load: false, next: 1500 },
                { tag: "content fits", x: 0, strip: 1000, max: 0, back: 0, load: false, next: 0 }
            ]
        }

        function test_pages(data) {
            var back = Geometry.previousPage(data.x, data.strip)
            compare(back.contentX, data.back)
            compare(back.loadOlder, data.load)
            compare(Geometry.nextPage(data.x, data.strip, data.max), data.next)
        }

        function test_pageButtonsEnabled_data() {
            return [
                { tag: "at the start", x: 0, content: 5000, strip: 1000, prev: false, next: true },
                { tag: "in the middle", x: 2000, content: 5000, strip: 1000, prev: true, next: true },
                { tag: "at the end", x: 4000, content: 5000, strip: 1000, prev: true, next: false },
                { tag: "content narrower than the strip", x: 0, content: 600, strip: 1000, prev: false, next: false }
            ]
        }

        function test_pageButtonsEnabled(data) {
            compare(Geometry.previousPageEnabled(data.x), data.prev)
            compare(Geometry.nextPageEnabled(data.x, data.content, data.strip), data.next)
        }

        function test_knobRestsAtTheNewestEnd_data() {
            return [{ tag: "narrow content", content: 600, strip: 1000, want: 600 },
                    { tag: "wide content", content: 5000, strip: 1000, want: 1000 },
                    { tag: "empty", content: 0, strip: 1000, want: 0 }]
        }

        function test_knobRestsAtTheNewestEnd(data) {
            compare(Geometry.indicatorRestX(data.content, data.strip), data.want)
        }

        function test_knobPlacement_data() {
            return [
                { tag: "inside", gx: 300, margin: 50, strip: 1000, content: 5000, cx: 0, want: 250 },
                { tag: "past the end of short content", gx: 900, margin: 50, strip: 1000, content: 600, cx: 0, want: 600 },
                { tag: "past the visible strip", gx: 1200, margin: 50, strip: 1000, content: 5000, cx: 0, want: 1000 },
                { tag: "scrolled near the end", gx: 1000, margin: 50, strip: 1000, content: 5000, cx: 4500, want: 500 }
            ]
        }

        function test_knobPlacement(data) {
            compare(Geometry.knobViewX(data.gx, data.margin, data.strip, data.content, data.cx), data.want)
        }

        function test_dayUnderStripPosition_data() {
            var days = [{ x: 0, width: 300, labelWidth: 60 }, { x: 300, width: 500, labelWidth: 60 }]
            return [
                { tag: "on the first label", days: days, sx: 10, row: 0, x: -50 },
                { tag: "on the first bars", days: days, sx: 100, row: 0, x: 40 },
                { tag: "start of the second day", days: days, sx: 300, row: 1, x: -60 },
                { tag: "first pixel of the second day's bars", days: days, sx: 360, row: 1, x: 0 },
                { tag: "past the last day", days: days, sx: 800, row: -1 },
                { tag: "before the first day", days: days, sx: -1, row: -1 },
                { tag: "no days", days: [], sx: 0, row: -1 }
            ]
        }

        function test_dayUnderStripPosition(data) {
            var day = Geometry.dayAt(data.days, data.sx)
            if (data.row < 0) {
                compare(day, null)
            } else {
                compare(day.row, data.row)
                compare(day.x, data.x)
            }
        }

        function test_hoverOverKnobNeverReadsPastTheStrip() {
            compare(Geometry.knobHoverStripX(1050, 50, 1000, 200), 1199)
            compare(Geometry.knobHoverStripX(300, 50, 1000, 200), 450)
        }

        function test_automaticImageStepsBackFromTheEnd() {
            compare(Geometry.autoImageGlobalX(600, 50, 600, 0), 649)
            compare(Geometry.autoImageGlobalX(1000, 50, 5000, 4000), 1049)
            compare(Geometry.autoImageGlobalX(300, 50, 5000, 0), 350)
        }

        function test_centreOnSearchResult_data() {
            return [
                { tag: "near the start", target: 300, strip: 1000, content: 5000, cx: 0, knob: 300 },
                { tag: "near the end", target: 4800, strip: 1000, content: 5000, cx: 4000, knob: 800 },
                { tag: "in the middle", target: 2000, strip: 1000, content: 5000, cx: 1500, knob: 500 },
                { tag: "content fits", target: 700, strip: 1000, content: 800, cx: 0, knob: 700 }
            ]
        }

        function test_centreOnSearchResult(data) {
            var r = Geometry.centreOnTarget(data.target, data.strip, data.content)
            compare(r.contentX, data.cx)
            compare(r.knobX, data.knob)
        }

        function test_dayBarsStart() {
            var days = [{ x: 0, width: 300, labelWidth: 60 }, { x: 300, width: 500, labelWidth: 70 }]
            compare(Geometry.dayBarsStart(days, 1), 370)
            compare(Geometry.dayBarsStart(days, -1), 0)
            compare(Geometry.dayBarsStart(days, 2), 0)
        }

        function test_runStartsLeaveTheGapBetweenRuns() {
            compare(Geometry.runStarts([24, 16, 32], 8), [0, 32, 56])
            compare(Geometry.runStarts([], 8), [])
        }

        function test_runsInSpan_data() {
            // Runs at 0-24, 32-48 and 56-88.
            var starts = [0, 32, 56]
            return [
                { tag: "all", starts: starts, width: 88, from: -100, to: 200, first: 0, last: 2 },
                { tag: "inside the first run", starts: starts, width: 88, from: 5, to: 10, first: 0, last: 0 },
                { tag: "a gap keeps the run before it", starts: starts, width: 88, from: 26, to: 30, first: 0, last: 0 },
                { tag: "ends where a run starts", starts: starts, width: 88, from: 0, to: 32, first: 0, last: 0 },
                { tag: "starts where a run starts", starts: starts, width: 88, from: 32, to: 60, first: 1, last: 2 },
                { tag: "the last run", starts: starts, width: 88, from: 80, to: 300, first: 2, last: 2 },
                { tag: "before the day", starts: starts, width: 88, from: -50, to: 0, first: 0, last: -1 },
                { tag: "past the day", starts: starts, width: 88, from: 88, to: 300, first: 0, last: -1 },
                { tag: "no runs", starts: [], width: 0, from: 0, to: 100, first: 0, last: -1 }
            ]
        }

        function test_runsInSpan(data) {
            var span = Geometry.runsInSpan(data.starts, data.width, data.from, data.to)
            compare(span.last < span.first, data.last < data.first)
            if (data.last >= data.first) {
                compare(span.first, data.first)
                compare(span.last, data.last)
            }
        }

        // Applies the steps to a window of run numbers, as the strip does.
        function slide(current, wanted) {
            var runs = []
            for (var r = current.first; r <= current.last; ++r)
                runs.push(r)
            var steps = Geometry.windowSteps(current, wanted)
            if (steps.clear) {
                runs = []
            } else {
                runs.splice(runs.length - steps.removeBack, steps.removeBack)
                runs.splice(0, steps.removeFront)
                for (var k = 0; k < steps.prepend; ++k)
                    runs.splice(k, 0, wanted.first + k)
            }
            for (var i = steps.appendFrom; i <= steps.appendTo; ++i)
                runs.push(i)
            return { runs: runs, kept: steps.clear ? 0 : runs.length - steps.prepend - Math.max(0, steps.appendTo - steps.appendFrom + 1) }
        }

        function test_windowSlidesKeepingTheRunsBothHold_data() {
            return [
                { tag: "forward", from: [10, 20], to: [13, 24], kept: 8 },
                { tag: "back", from: [10, 20], to: [7, 15], kept: 6 },
                { tag: "grows both ways", from: [10, 20], to: [5, 25], kept: 11 },
                { tag: "shrinks", from: [10, 20], to: [12, 18], kept: 7 },
                { tag: "unchanged", from: [10, 20], to: [10, 20], kept: 11 },
                { tag: "jump past", from: [10, 20], to: [40, 45], kept: 0 },
                { tag: "from empty", from: [0, -1], to: [3, 6], kept: 0 },
                { tag: "to empty", from: [3, 6], to: [0, -1], kept: 0 }
            ]
        }

        function test_windowSlidesKeepingTheRunsBothHold(data) {
            var wanted = { first: data.to[0], last: data.to[1] }
            var result = slide({ first: data.from[0], last: data.from[1] }, wanted)
            var expected = []
            for (var r = wanted.first; r <= wanted.last; ++r)
                expected.push(r)
            compare(result.runs, expected)
            compare(result.kept, data.kept)
        }

        function test_hoverCardStaysOnThePage_data() {
            return [
                { tag: "left edge", p: 50, card: 200, page: 1000, want: 0 },
                { tag: "right edge", p: 950, card: 200, page: 1000, want: 800 },
                { tag: "centred", p: 500, card: 200, page: 1000, want: 400 },
                { tag: "near the right edge", p: 850, card: 200, page: 1000, want: 800 }
            ]
        }

        function test_hoverCardStaysOnThePage(data) {
            var x = Geometry.hoverCardX(data.p, data.card, data.page)
            compare(x, data.want)
            verify(x >= 0 && x + data.card <= data.page)
        }
    }

    TestCase {
        id: test
        name: "TimeAxis"
        when: windowShown

        property var window: null

        function init() {
            VideoInfo.reset()
        }

        // Two days narrower than the strip: yesterday with a wide and a
        // narrow run, today with one run.
        function createWindow(runs) {
            VideoInfo.addDay("yesterday", runs || [{ appName: "Editor", appIcon: "accessories-text-editor", timeLength: 400 },
                                                   { appName: "Clock", appIcon: "clock", timeLength: 16 }])
            VideoInfo.addDay("today", [{ appName: "Browser", appIcon: "web-browser", timeLength: 800 }])
            var component = Qt.createComponent("qrc:/qml/main.qml")
            verify(component.status === Component.Ready, component.errorString())
            window = createTemporaryObject(component, host, { width: host.width, height: host.height })
            verify(window !== null)
            waitForRendering(window)
            return window
        }

        function child(name) {
            var item = findChild(window, name)
            verify(item !== null, name)
            return item
        }

        function timeAxis() {
            return child("tavex-ai-lumentrac_Flickable_timeAxis").parent
        }

        function dayItem(day) {
            return child("tavex-ai-lumentrac_ListView_timeAxis").children[day]
        }

        // The bars a day has now; only those near the view exist.
        function barsOf(day) {
            var bars = []
            var children = dayItem(day).children[1].children
            for (var i = 0; i < children.length; ++i) {
                if (children[i].runIndex !== undefined)
                    bars.push(children[i])
            }
            return bars
        }

        function bar(day, run) {
            var bars = barsOf(day)
            for (var i = 0; i < bars.length; ++i) {
                if (bars[i].runIndex === run)
                    return bars[i]
            }
            return null
        }

        function runsOf(count, width) {
            var runs = []
            for (var i = 0; i < count; ++i)
                runs.push({ appName: "Run " + i, appIcon: "accessories-text-editor", timeLength: width(i) })
            return runs
        }

        // Where a run's bar must lie on the strip: the days before it, its
        // day's label, and the runs before it with their gaps.
        function expectedStripX(day, run, widthOf) {
            var days = timeAxis().dayExtents()
            var x = days[day].x + days[day].labelWidth
            for (var i = 0; i < run; ++i)
                x += widthOf(i) + 8
            return x
        }

        function stripX(item) {
            return item.mapToItem(child("tavex-ai-lumentrac_ListView_timeAxis"), 0, 0).x
        }

        function card() {
            return child("previewCard")
        }

        function lastCall(name) {
            return VideoInfo.callsTo(name).pop()
        }

        function test_emptyHistoryShowsNoKnobPageButtonsOrToolBar() {
            var component = Qt.createComponent("qrc:/qml/main.qml")
            window = createTemporaryObject(component, host, { width: host.width, height: host.height })
            waitForRendering(window)
            verify(!child("timeAxisKnob").visible)
            verify(!child("timeAxisIndicator").visible)
            verify(!child("lastPageButton").visible)
            verify(!child("nextPageButton").visible)
            verify(!child("largeImageToolBar").visible)
        }

        function test_largeImageFollowsTheNewestFrameUntilTheKnobIsPlaced() {
            createWindow()
            var axis = timeAxis()
            tryVerify(function() { return VideoInfo.count("showCurShowImageItem") > 0 })
            var first = lastCall("showCurShowImageItem")
            compare(first[0], 1)
            // One pixel inside the newest day's end: its last frame.
            compare(first[1], 799)
            compare(axis.indicatorX, axis.contentWidth)
            compare(String(child("largeImage").source).toLowerCase(), "image://videoimageprovider/curshowimg" + first[2])
            verify(child("largeImageToolBar").visible)

            VideoInfo.growLastRun(808)
            tryVerify(function() { return lastCall("showCurShowImageItem")[1] === 807 })
            compare(axis.indicatorX, axis.contentWidth)

            mouseClick(bar(0, 0), 100, 4)
            var placed = VideoInfo.count("showCurShowImageItem")
            VideoInfo.growLastRun(816)
            wait(50)
            compare(VideoInfo.count("showCurShowImageItem"), placed)
        }

        // Frames recorded while the window is minimised take no image; the
        // newest one's is taken when the window is shown again.
        function test_minimisedWindowTakesTheNewestImageWhenShownAgain() {
            createWindow()
            var axis = timeAxis()
            tryVerify(function() { return VideoInfo.count("showCurShowImageItem") > 0 })
            var shown = axis.Window.window
            shown.showMinimized()
            tryCompare(shown, "visibility", Window.Minimized)
            var taken = VideoInfo.count("showCurShowImageItem")
            VideoInfo.growLastRun(808)
            tryVerify(function() { return axis.bigImageOutdated })
            var widthAt808 = axis.contentWidth
            VideoInfo.growLastRun(816)
            tryVerify(function() { return axis.contentWidth > widthAt808 })
            compare(VideoInfo.count("showCurShowImageItem"), taken)

            shown.showNormal()
            tryCompare(shown, "visibility", Window.Windowed)
            tryVerify(function() { return VideoInfo.count("showCurShowImageItem") > taken })
            compare(lastCall("showCurShowImageItem")[1], 815)
            verify(!axis.bigImageOutdated)
            compare(String(child("largeImage").source).toLowerCase(),
                    "image://videoimageprovider/curshowimg" + lastCall("showCurShowImageItem")[2])
        }

        function test_hoverShowsTheFrameUnderThePointerWithNewIds() {
            createWindow()
            mouseMove(bar(0, 0), 100, 4)
            var first = lastCall("showPreviewImageItem4")
            compare(first.slice(0, 2), [0, 0])
            // Bars lie at fractional x (after the date label), the pointer at whole pixels.
            fuzzyCompare(first[2], 100, 1)
            verify(card().visible)
            mouseMove(bar(0, 0), 150, 4)
            var second = lastCall("showPreviewImageItem4")
            fuzzyCompare(second[2], 150, 1)
            verify(second[3] > first[3])
            mouseMove(host, 5, host.height - 5)
            verify(!card().visible)
            // Leaving never rewinds the counter: a later hover gets a new URL.
            mouseMove(bar(1, 0), 10, 4)
            var third = lastCall("showPreviewImageItem4")
            compare(third.slice(0, 2), [1, 0])
            fuzzyCompare(third[2], 10, 1)
            verify(third[3] > second[3])
            compare(String(child("previewCardImage").source).toLowerCase(), "image://videoimageprovider/previewimg" + third[3])
        }

        function test_hoverOnAnUnreadableFrameHidesTheCard() {
            createWindow()
            VideoInfo.previewAvailable = false
            ignoreWarning(new RegExp("Failed to get image from provider"))
            mouseMove(bar(0, 0), 50, 4)
            verify(VideoInfo.count("isPreviewImgEmpty") >= 1)
            verify(!card().visible)
        }

        function test_barNarrowerThanTheIconShowsNoIcon() {
            createWindow()
            verify(bar(0, 0).children[0].visible)
            verify(!bar(0, 1).children[0].visible)
        }

        function test_draggingAlongTheBarsUpdatesTheLargeImageWithoutTheCard() {
            createWindow()
            var axis = timeAxis()
            var before = VideoInfo.count("showCurShowImageItem")
            mousePress(bar(0, 0), 10, 4)
            verify(axis.operateTimeAxis)
            var ids = []
            for (var x = 20; x <= 380; x += 60) {
                mouseMove(bar(0, 0), x, 4)
                verify(!card().visible)
                var call = lastCall("showCurShowImageItem")
                ids.push(call[2])
                compare(String(child("largeImage").source).toLowerCase(), "image://videoimageprovider/curshowimg" + call[2])
            }
            mouseRelease(bar(0, 0), 380, 4)
            compare(VideoInfo.count("showCurShowImageItem") - before, 8)
            for (var i = 1; i < ids.length; ++i)
                verify(ids[i] > ids[i - 1])
            compare(window.ocrImageType, 1)
            // The knob stays where the drag ended.
            var knobCentre = child("timeAxisKnob").mapToItem(bar(0, 0), child("timeAxisKnob").width / 2, 0).x
            fuzzyCompare(knobCentre, 380, 1)
        }

        function test_largeImageIdsNeverReturnToAnEarlierValue() {
            createWindow()
            var axis = timeAxis()
            axis.curShowImgId = 999
            mouseClick(bar(0, 0), 30, 4)
            mouseClick(bar(0, 0), 60, 4)
            var calls = VideoInfo.callsTo("showCurShowImageItem")
            compare(calls[calls.length - 2][2], 1000)
            compare(calls[calls.length - 1][2], 1001)
            var seen = {}
            var requested = VideoInfo.requestedImages()
            for (var i = 0; i < requested.length; ++i) {
                verify(!seen[requested[i]], "requested twice: " + requested[i])
                seen[requested[i]] = true
            }
        }

        function test_hoverCardStaysInsideThePageAtBothEdges() {
            createWindow([{ appName: "Editor", appIcon: "accessories-text-editor", timeLength: 800 }])
            // A full-HD screen: a card wider than the space left of the strip.
            window.screenWidth = 1920
            var page = card().parent
            mouseMove(bar(0, 0), 1, 4)
            verify(card().visible)
            compare(card().x, 0)
            var todayBar = bar(1, 0)
            mouseMove(todayBar, todayBar.width - 1, 4)
            verify(card().visible)
            verify(card().x >= 0 && card().x + card().width <= page.width)
        }

        function test_knobHoverPreviewsTheKnobPosition() {
            createWindow()
            var knob = child("timeAxisKnob")
            verify(knob.visible)
            // The knob rests on the strip's end; its left half lies over the last frame.
            mouseMove(knob, 1, knob.height / 2)
            var call = lastCall("showPreviewImageItem3")
            verify(call !== undefined)
            compare(call[0], 1)
            verify(card().visible)
            mouseMove(host, 5, host.height - 5)
            verify(!card().visible)
        }

        function test_draggingTheKnobMovesItAndTheLargeImage() {
            createWindow()
            var knob = child("timeAxisKnob")
            var axis = timeAxis()
            var start = axis.indicatorX
            mousePress(knob, knob.width / 2, knob.height / 2)
            mouseMove(knob, knob.width / 2 - 200, knob.height / 2)
            mouseRelease(knob, knob.width / 2, knob.height / 2)
            verify(axis.operateTimeAxis)
            fuzzyCompare(axis.indicatorX, start - 200, 1)
            compare(axis.clickImageFlickableContentX, axis.indicatorX + axis.contentX)
            verify(!card().visible)
        }

        function test_wideContentJumpsToTheNewestEndAndPagesBack() {
            createWindow([{ appName: "Editor", appIcon: "accessories-text-editor", timeLength: 4000 }])
            var axis = timeAxis()
            compare(axis.contentX, axis.maxContentX)
            verify(axis.maxContentX > 0)
            var prev = child("lastPageButton")
            var next = child("nextPageButton")
            compare(prev.opacity, 1)
            compare(next.opacity, 0.3)
            verify(!next.enabled)

            mouseClick(prev)
            var expected = Math.max(0, axis.maxContentX - axis.stripWidth)
            compare(axis.contentX, expected)
            compare(VideoInfo.count("showPreDayAppData"), expected > 0 && expected < 2 * axis.stripWidth ? 1 : 0)
            compare(next.opacity, 1)
            mouseClick(next)
            compare(axis.contentX, axis.maxContentX)
        }

        function test_wheelForwardFromLessThanAStepGoesToZeroWithoutLoading() {
            createWindow([{ appName: "Editor", appIcon: "accessories-text-editor", timeLength: 4000 }])
            var axis = timeAxis()
            var strip = child("tavex-ai-lumentrac_Flickable_timeAxis")
            axis.contentX = axis.moveSpace / 2
            mouseWheel(strip, 100, strip.height / 2, 0, 120)
            compare(axis.contentX, 0)
            compare(VideoInfo.count("showPreDayAppData"), 0)

            axis.contentX = axis.moveSpace * 2
            mouseWheel(strip, 100, strip.height / 2, 0, 120)
            fuzzyCompare(axis.contentX, axis.moveSpace, 0.01)
            compare(VideoInfo.count("showPreDayAppData"), 1)

            mouseWheel(strip, 100, strip.height / 2, 0, -120)
            fuzzyCompare(axis.contentX, axis.moveSpace * 2, 0.01)
        }

        function test_olderDaysInsertedAtTheFrontJumpToTheNewestEnd() {
            createWindow([{ appName: "Editor", appIcon: "accessories-text-editor", timeLength: 4000 }])
            var axis = timeAxis()
            var before = axis.maxContentX
            axis.contentX = 0
            VideoInfo.addOlderDay("3 days ago", [{ appName: "Mail", appIcon: "mail", timeLength: 600 }])
            tryVerify(function() { return axis.maxContentX > before && axis.contentX === axis.maxContentX })
        }

        function test_onlyBarsNearTheViewExistAtTheirExactPlaces() {
            var widthOf = function(i) { return 8 * (1 + i % 7) }
            createWindow(runsOf(2000, widthOf))
            var axis = timeAxis()
            var strip = child("tavex-ai-lumentrac_Flickable_timeAxis")
            compare(axis.contentX, axis.maxContentX)
            var bars = barsOf(0)
            verify(bars.length > 0)
            verify(bars.length < 1000, "bars: " + bars.length)
            // Every run on the visible strip has its bar, where the runs put it.
            var starts = Geometry.runStarts(runsOf(2000, widthOf).map(function(r) { return r.timeLength }), 8)
            var barsX = expectedStripX(0, 0, widthOf)
            var seen = 0
            for (var run = 0; run < 2000; ++run) {
                var start = barsX + starts[run]
                if (start + widthOf(run) <= axis.contentX || start >= axis.contentX + axis.stripWidth)
                    continue
                var visible = bar(0, run)
                verify(visible !== null, "run " + run)
                compare(stripX(visible), start)
                compare(visible.width, widthOf(run))
                ++seen
            }
            verify(seen > 0)
            verify(bar(0, 0) === null)

            // Scrolled to the start, the oldest runs get their bars and the
            // newest ones lose theirs.
            axis.contentX = 0
            tryVerify(function() { return bar(0, 0) !== null && bar(0, 1999) === null })
            compare(stripX(bar(0, 0)), barsX)
            compare(stripX(bar(0, 5)), barsX + starts[5])
            verify(barsOf(0).length < 1000)

            // Hovering one of them asks for its own run.
            mouseMove(bar(0, 5), 3, 4)
            compare(lastCall("showPreviewImageItem4").slice(0, 2), [0, 5])
        }

        function test_olderDaysInFrontKeepEveryBarAtItsExactPlace() {
            var widthOf = function(i) { return 8 * (1 + i % 5) }
            createWindow(runsOf(300, widthOf))
            var axis = timeAxis()
            var older = function(i) { return 8 * (2 + i % 3) }
            VideoInfo.addOlderDay("3 days ago", runsOf(400, older))
            VideoInfo.addOlderDay("4 days ago", runsOf(250, widthOf))
            // The strip lays its days out before it draws: each day follows
            // the one before it, and the strip ends with the newest.
            tryVerify(function() {
                var extents = axis.dayExtents()
                for (var d = 1; d < extents.length; ++d) {
                    if (extents[d].x !== extents[d - 1].x + extents[d - 1].width)
                        return false
                }
                return extents.length === 4 && axis.contentWidth === extents[3].x + extents[3].width
                       && axis.contentX === axis.maxContentX
            })
            var days = axis.dayExtents()
            compare(days[0].x, 0)
            var oldest = 249 * 8
            for (var i = 0; i < 250; ++i)
                oldest += widthOf(i)
            compare(days[0].width - days[0].labelWidth, oldest)

            // The bars of the days that moved right lie where their runs say.
            var yesterday = barsOf(2)
            verify(yesterday.length > 0)
            for (var b = 0; b < yesterday.length; ++b)
                compare(stripX(yesterday[b]), expectedStripX(2, yesterday[b].runIndex, widthOf))
            // A search result on the day that was yesterday before the load
            // centres on its frame.
            axis.setListViewContentXByImageInfo(2, 100)
            fuzzyCompare(axis.indicatorX + axis.contentX, expectedStripX(2, 0, widthOf) + 100, 0.5)
            tryVerify(function() { return bar(2, 0) !== null })
            compare(stripX(bar(2, 0)), expectedStripX(2, 0, widthOf))
            mouseMove(bar(2, 0), 2, 4)
            compare(lastCall("showPreviewImageItem4").slice(0, 2), [2, 0])
        }

        function test_newFrameWidensOnlyTheNewestBar() {
            createWindow(runsOf(40, function() { return 80 }))
            var axis = timeAxis()
            var yesterdayBars = barsOf(0)
            var todayDay = dayItem(1)
            var todayBar = bar(1, 0)
            var before = todayBar.width
            VideoInfo.growLastRun(before + 8)
            compare(todayBar.width, before + 8)
            tryVerify(function() {
                var today = axis.dayExtents()[1]
                return axis.contentWidth === today.x + today.width && axis.contentX === axis.maxContentX
                       && axis.indicatorX === axis.getIndicatorX()
            })
            // Nothing else was made again.
            compare(dayItem(1), todayDay)
            compare(bar(1, 0), todayBar)
            var after = barsOf(0)
            compare(after.length, yesterdayBars.length)
            for (var i = 0; i < after.length; ++i)
                verify(after[i] === yesterdayBars[i])
        }

        function test_searchResultPositionCentresItsFrame() {
            createWindow([{ appName: "Editor", appIcon: "accessories-text-editor", timeLength: 4000 }])
            var axis = timeAxis()
            var days = axis.dayExtents()
            axis.setListViewContentXByImageInfo(0, 2000)
            verify(axis.operateTimeAxis)
            var target = 2000 + days[0].labelWidth
            fuzzyCompare(axis.contentX, target - axis.stripWidth / 2, 0.5)
            fuzzyCompare(axis.indicatorX, axis.stripWidth / 2, 0.5)
            compare(axis.clickImageFlickableContentX, axis.indicatorX + axis.contentX)
            // A day that is not loaded places by the frame's x alone.
            axis.setListViewContentXByImageInfo(-1, 100)
            compare(axis.contentX, 0)
            compare(axis.indicatorX, 100)
        }

        function test_knobHidesWhileItsPlaceIsScrolledAway() {
            createWindow([{ appName: "Editor", appIcon: "accessories-text-editor", timeLength: 4000 }])
            var axis = timeAxis()
            var knob = child("timeAxisKnob")
            mouseClick(bar(1, 0), bar(1, 0).width - 10, 4)
            verify(knob.visible)
            axis.contentX = 0
            verify(!knob.visible)
            axis.contentX = axis.maxContentX
            verify(knob.visible)
        }

        function test_deletingAllHistoryReturnsTheKnobToTheNewestEnd() {
            createWindow()
            var axis = timeAxis()
            mouseClick(bar(0, 0), 50, 4)
            verify(!axis.followsNewest)
            axis.isDeleteAllData = true
            VideoInfo.clearUserData(4)
            verify(!child("timeAxisKnob").visible)
            VideoInfo.addDay("today", [{ appName: "Browser", appIcon: "web-browser", timeLength: 80 }])
            tryCompare(axis, "indicatorX", axis.contentWidth)
            tryVerify(function() { return lastCall("showCurShowImageItem")[1] === 79 })
        }
    }
}
