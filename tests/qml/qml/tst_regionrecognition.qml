import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/regionselection.js" as Region

// Region recognition on the large image: the selection rules of recognised
// lines as a table of drags, then the whole road in the window: drawing the
// rectangle, the request, the text boxes, selection, copy, and leaving.
Item {
    id: host
    width: 1920
    height: 1034

    TestCase {
        name: "RegionRules"

        // Three lines, as the text layer lays them: A over B over C.
        readonly property var boxes: [{ x: 10, y: 10, width: 200, height: 20 },
                                      { x: 10, y: 40, width: 300, height: 20 },
                                      { x: 10, y: 70, width: 150, height: 20 }]

        function p(x, y) {
            return { x: x, y: y }
        }

        function test_selection_data() {
            var none = [0, 0]
            return [
                { tag: "within a line, left to right", s: p(50, 20), c: p(120, 20), want: [[40, 70], none, none] },
                { tag: "within a line, right to left", s: p(120, 20), c: p(50, 20), want: [[40, 70], none, none] },
                { tag: "down into the next line", s: p(100, 20), c: p(60, 50), want: [[90, 110], [0, 50], none] },
                { tag: "up into the line before", s: p(60, 50), c: p(100, 20), want: [[90, 110], [0, 50], none] },
                { tag: "across three lines", s: p(100, 20), c: p(50, 80), want: [[90, 110], [0, 300], [0, 40]] },
                { tag: "across three lines upwards", s: p(50, 80), c: p(100, 20), want: [[90, 110], [0, 300], [0, 40]] },
                { tag: "from left of a line to right of the next", s: p(0, 20), c: p(400, 50), want: [[0, 200], [0, 300], none] },
                { tag: "from the gap above to the gap below the second", s: p(100, 5), c: p(100, 65), want: [[0, 200], [0, 300], none] },
                { tag: "press right of a line's end then down", s: p(260, 20), c: p(40, 50), want: [none, [0, 30], none] },
                { tag: "press without drag", s: p(100, 20), c: p(100, 20), want: [none, none, none] },
                { tag: "nothing pressed yet", s: p(0, 0), c: p(0, 0), want: [none, none, none] }
            ]
        }

        function test_selection(data) {
            for (var i = 0; i < boxes.length; ++i) {
                var r = Region.highlight(boxes[i], data.s, data.c, null, false, boxes)
                compare([r.offset, r.width], data.want[i], "line " + i)
            }
        }

        function test_selectAllAndDoubleClickTakeWholeLines() {
            for (var i = 0; i < boxes.length; ++i) {
                var all = Region.highlight(boxes[i], p(100, 20), p(100, 20), null, true, boxes)
                compare([all.offset, all.width], [0, boxes[i].width])
            }
            var d = p(200, 50)
            var expected = [[0, 0], [0, 300], [0, 0]]
            for (var j = 0; j < boxes.length; ++j) {
                var r = Region.highlight(boxes[j], d, d, d, false, boxes)
                compare([r.offset, r.width], expected[j])
            }
        }

        function test_rectangle_data() {
            return [
                { tag: "top-left to bottom-right", sx: 10, sy: 20, ex: 110, ey: 60, scale: 0.5, want: { x1: 20, y1: 40, x2: 220, y2: 120 } },
                { tag: "bottom-right to top-left", sx: 110, sy: 60, ex: 10, ey: 20, scale: 0.5, want: { x1: 20, y1: 40, x2: 220, y2: 120 } },
                { tag: "rounds to whole source pixels", sx: 1, sy: 1, ex: 100, ey: 50, scale: 0.3, want: { x1: 3, y1: 3, x2: 333, y2: 167 } }
            ]
        }

        function test_rectangle(data) {
            var r = Region.toSourceRect(Region.normalizedRect(data.sx, data.sy, data.ex, data.ey), data.scale)
            compare(r, data.want)
        }

        function test_emptyDrag_data() {
            return [{ tag: "click", sx: 5, sy: 5, ex: 5, ey: 5, empty: true },
                    { tag: "horizontal line", sx: 5, sy: 5, ex: 50, ey: 5, empty: true },
                    { tag: "vertical line", sx: 5, sy: 5, ex: 5, ey: 50, empty: true },
                    { tag: "rectangle", sx: 5, sy: 5, ex: 6, ey: 6, empty: false }]
        }

        function test_emptyDrag(data) {
            compare(Region.isEmptyDrag(data.sx, data.sy, data.ex, data.ey), data.empty)
        }

        function test_fitScale() {
            compare(Region.fitScale(1536, 700, 1920, 1080), 700 / 1080)
            compare(Region.fitScale(1536, 1000, 1920, 1080), 1536 / 1920)
            compare(Region.fitScale(100, 100, 0, 0), 0)
        }

        function test_linePointSizeIsNeverBelowOnePoint_data() {
            return [{ tag: "tall line", h: 42, want: 20 }, { tag: "three pixels", h: 3, want: 1 },
                    { tag: "two pixels", h: 2, want: 1 }, { tag: "zero", h: 0, want: 1 }]
        }

        function test_linePointSizeIsNeverBelowOnePoint(data) {
            compare(Region.linePointSize(data.h), data.want)
        }

        function test_taskIdsAreRandomVersion4Uuids() {
            var seen = {}
            var form = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/
            for (var i = 0; i < 200; ++i) {
                var id = Region.newTaskId()
                verify(form.test(id), id)
                verify(!seen[id])
                seen[id] = true
            }
        }
    }

    TestCase {
        id: test
        name: "RegionRecognition"
        when: windowShown

        property var window: null
        property var onWait: null

        Connections {
            target: VideoInfo
            function onRecognitionWaiting(taskID) {
                if (test.onWait)
                    test.onWait(taskID)
            }
        }

        function init() {
            VideoInfo.reset()
            onWait = null
        }

        function cleanup() {
            Warnings.stop()
        }

        function child(name) {
            var item = findChild(window, name)
            verify(item !== null, name)
            return item
        }

        function imagePage() {
            return child("largeImage").parent.parent
        }

        function timeAxis() {
            return child("tavex-ai-lumentrac_Flickable_timeAxis").parent
        }

        function captureArea() {
            return child("captureArea")
        }

        function createWindow() {
            VideoInfo.addDay("today", [{ appName: "Browser", appIcon: "web-browser", timeLength: 800 }])
            var component = Qt.createComponent("qrc:/qml/main.qml")
            verify(component.status === Component.Ready, component.errorString())
            window = createTemporaryObject(component, host, { width: host.width, height: host.height })
            verify(window !== null)
            tryVerify(function() { return child("largeImageToolBar").visible })
        }

        function startRecognition() {
            mouseClick(child("tavex-ai-lumentrac_Button_startScreenshot"))
            verify(imagePage().screenCaptureVisible)
        }

        // The item as it is drawn, kept in `file` too when one is named.
        function grab(item, file) {
            var image = null
            verify(item.grabToImage(function(grabbed) {
                if (file)
                    verify(grabbed.saveToFile(file), file)
                image = grabbed.image
            }))
            tryVerify(function() { return image !== null })
            return image
        }

        function drag(item, x1, y1, x2, y2) {
            mousePress(item, x1, y1)
            mouseMove(item, (x1 + x2) / 2, (y1 + y2) / 2)
            mouseMove(item, x2, y2)
            mouseRelease(item, x2, y2)
        }

        // Two recognised lines, in source pixels of the recognised rectangle.
        function twoLines() {
            VideoInfo.recognitionLines = [
                { x: 0, y: 0, textWidth: 400, textHeight: 40, text: "hello world" },
                { x: 0, y: 80, textWidth: 400, textHeight: 40, text: "second line" }]
        }

        function recognise() {
            startRecognition()
            drag(captureArea(), 20, 20, 420, 300)
            compare(VideoInfo.count("recognizingTextInImage"), 1)
        }

        function layer() {
            return child("textSelectionArea")
        }

        // `count` recognised lines named after their recognition.
        function linesOf(name, count) {
            var lines = []
            for (var i = 0; i < count; ++i)
                lines.push({ x: 0, y: i * 60, textWidth: 360, textHeight: 40, text: name + " line " + i })
            return lines
        }

        function textsOf(lines) {
            return lines.map(function(line) { return line.text })
        }

        function shownTexts() {
            var repeater = child("tavex-ai-lumentrac_Repeater_imageText")
            var texts = []
            for (var i = 0; i < repeater.count; ++i)
                texts.push(findChild(repeater.itemAt(i), "tavex-ai-lumentrac_TextInput_imageText").text)
            return texts
        }

        // What a user does with the lines shown: "drag" selects from the
        // middle of the first line into the second.
        function selectShownLines(how) {
            var s = imagePage().imageScale
            if (how === "drag") {
                drag(layer(), 200 * s, 20 * s, 100 * s, 80 * s)
            } else if (how === "selectAll") {
                mouseClick(layer(), 5, 5)
                keyClick(Qt.Key_A, Qt.ControlModifier)
            } else if (how === "doubleClick") {
                mouseDoubleClickSequence(layer(), 30, 80 * s)
            }
        }

        // Ctrl+A, Ctrl+C: what the text boxes hold now.
        function copyAll() {
            mouseClick(layer(), 5, 5)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_C, Qt.ControlModifier)
            return VideoInfo.clipboard
        }

        function verifyNoWarning() {
            var logged = Warnings.logged()
            verify(logged.length === 0, logged.join("\n"))
        }

        function lineY(row) {
            var s = imagePage().imageScale
            return (row * 80 + 20) * s
        }

        function test_startingPinsTheMomentAndLocksTheSearch() {
            createWindow()
            startRecognition()
            var page = imagePage()
            compare(window.ocrImageId, VideoPreviewItem.curShowImageSource)
            verify(timeAxis().operateTimeAxis)
            verify(!timeAxis().visible)
            verify(!window.searchBoxUsable)
            verify(!child("largeImageToolBar").visible)
            verify(child("returnButton").visible)
            compare([page.captureStartX, page.captureStartY, page.captureEndX, page.captureEndY], [0, 0, 0, 0])
        }

        function test_clickWithoutDraggingSendsNoRequest() {
            createWindow()
            startRecognition()
            mouseClick(captureArea(), 100, 100)
            compare(VideoInfo.count("recognizingTextInImage"), 0)
            compare(VideoInfo.count("clearRecognizingTextResult"), 1)
            verify(captureArea().visible)
        }

        function test_rectangleIsNormalisedAndSentInSourcePixels() {
            VideoInfo.curShowImageSize = Qt.size(1600, 900)
            createWindow()
            startRecognition()
            var scale = imagePage().imageScale
            verify(scale > 0 && scale < 1.5)
            drag(captureArea(), 400, 300, 100, 50)
            var call = VideoInfo.callsTo("recognizingTextInImage")[0]
            compare(call[0], 1)
            compare(call[1], window.ocrImageId)
            verify(/^videoImageProvider\/curShowImg\d+$/.test(call[1]), call[1])
            compare(call.slice(2, 6), [Math.round(100 / scale), Math.round(50 / scale),
                                       Math.round(400 / scale), Math.round(300 / scale)])
            verify(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(call[6]), call[6])
        }

        function test_dragIsClampedToTheMask() {
            createWindow()
            startRecognition()
            var area = captureArea()
            drag(area, 50, 50, area.width + 300, area.height + 300)
            var page = imagePage()
            compare(page.realEndX, Math.floor(area.width))
            compare(page.realEndY, Math.floor(area.height))
        }

        function test_aSecondRectangleWaitsForTheResult_data() {
            return [{ tag: "lines recognised", lines: true }, { tag: "nothing recognised", lines: false }]
        }

        function test_aSecondRectangleWaitsForTheResult(data) {
            VideoInfo.holdRecognition = true
            if (data.lines)
                twoLines()
            createWindow()
            recognise()
            verify(!captureArea().visible)
            verify(!window.ocrResultReturned)
            VideoInfo.deliverRecognition()
            verify(window.ocrResultReturned)
            verify(captureArea().visible)
            // A press on the mask starts over and clears the old result first.
            VideoInfo.holdRecognition = false
            var cleared = VideoInfo.count("clearRecognizingTextResult")
            drag(captureArea(), 500, 20, 700, 200)
            compare(VideoInfo.count("recognizingTextInImage"), 2)
            compare(VideoInfo.count("clearRecognizingTextResult"), cleared + 1)
        }

        function test_aSecondRecognitionReplacesTheLinesWithoutWarning_data() {
            return [{ tag: "lines only shown", how: "" },
                    { tag: "part of two lines selected", how: "drag" },
                    { tag: "all lines selected", how: "selectAll" },
                    { tag: "a line double clicked", how: "doubleClick" }]
        }

        function test_aSecondRecognitionReplacesTheLinesWithoutWarning(data) {
            VideoInfo.recognitionLines = linesOf("first", 5)
            createWindow()
            Warnings.start()
            recognise()
            compare(shownTexts(), textsOf(linesOf("first", 5)))
            selectShownLines(data.how)
            VideoInfo.recognitionLines = linesOf("second", 3)
            drag(captureArea(), 500, 20, 700, 200)
            compare(VideoInfo.count("recognizingTextInImage"), 2)
            compare(shownTexts(), textsOf(linesOf("second", 3)))
            compare(copyAll(), textsOf(linesOf("second", 3)))
            verifyNoWarning()
        }

        // Each round draws a rectangle while the last lines are shown and
        // selected, leaves with "Return" while its recognition is out, and
        // recognises again: neither the cancelled request's empty end nor
        // the next request's lines may reach a box whose line is gone.
        function test_recognitionsCancelledAndStartedAgainLogNoWarning() {
            VideoInfo.recognitionLines = linesOf("first", 5)
            createWindow()
            Warnings.start()
            recognise()
            VideoInfo.holdRecognition = true
            var ways = ["selectAll", "drag", "doubleClick"]
            for (var round = 0; round < ways.length; ++round) {
                selectShownLines(ways[round])
                drag(captureArea(), 500, 20, 700, 200)
                var cancelled = VideoInfo.lastTaskId()
                mouseClick(child("returnButton"))
                compare(VideoInfo.callsTo("cancelRecognizeTextInImage").pop(), [cancelled])
                compare(shownTexts(), [])

                startRecognition()
                var lines = linesOf("round " + round, 4 - round)
                VideoInfo.recognitionLines = lines
                drag(captureArea(), 20, 20, 420, 300)
                verify(VideoInfo.lastTaskId() !== cancelled)
                VideoInfo.deliverRecognition()
                compare(shownTexts(), textsOf(lines))
            }
            compare(copyAll(), textsOf(linesOf("round 2", 2)))
            verifyNoWarning()
        }

        function test_textBoxesCoverTheRecognisedLines() {
            twoLines()
            createWindow()
            recognise()
            var s = imagePage().imageScale
            var repeater = child("tavex-ai-lumentrac_Repeater_imageText")
            compare(repeater.count, 2)
            var box = repeater.itemAt(1)
            fuzzyCompare(box.y, 80 * s, 0.01)
            fuzzyCompare(box.width, 400 * s, 0.01)
            var frame = findChild(box, "lineFrame")
            verify(frame !== null)
            compare(frame.children[0].color, "#3790fa")
            var input = findChild(box, "tavex-ai-lumentrac_TextInput_imageText")
            compare(input.font.pointSize, 19)
            var layerItem = layer().parent
            compare(layerItem.x, captureArea().parent.x + 20)
            compare(layerItem.width, 400)
        }

        // Code as a terminal shows it, its recognised lines boxed as tightly
        // as a recogniser finds them: the frames leave every pixel of the
        // writing as it was, underscores, brackets and colons included. The
        // screen is kept in test-output/regionrecognition.
        function test_lineFramesLeaveTheWritingInSight() {
            VideoInfo.curShowCode = ["def _make_iterencode(markers, _default, _encoder):",
                                     "    if __name__ == \"__main__\":",
                                     "        self._cache_size = max_size_bytes",
                                     "        return get_frame_index(path_name)",
                                     "    __all__ = [\"dump\", \"dumps\", \"load\"]"]
            var boxes = VideoInfo.codeLineBoxes()
            createWindow()
            startRecognition()
            var page = imagePage()
            var s = page.imageScale
            var repeater = child("tavex-ai-lumentrac_Repeater_imageText")
            tryVerify(function() { return captureArea().width > 0 })
            VideoInfo.holdRecognition = true
            // From the image's corner: the lines' boxes are the image's own.
            drag(captureArea(), 0, 0, 700 * s, 200 * s)
            VideoInfo.recognitionLines = boxes
            var before = grab(page)
            VideoInfo.deliverRecognition()
            tryVerify(function() { return repeater.count === boxes.length })
            var after = grab(page, TestOutputDir + "/region-over-code.png")
            var writing = [], besideWriting = []
            for (var i = 0; i < boxes.length; ++i) {
                var item = repeater.itemAt(i)
                var origin = item.mapToItem(page, 0, 0)
                // The writing's pixels on screen, from its first to its last
                // whole row and column.
                var left = Math.ceil(origin.x), top = Math.ceil(origin.y)
                var right = Math.floor(origin.x + item.width), bottom = Math.floor(origin.y + item.height)
                writing.push(Qt.rect(left, top, right - left, bottom - top))
                besideWriting.push(Qt.rect(Math.floor(origin.x) - 2, top, 1, bottom - top))
            }
            var covered = ScreenPixels.differing(before, after, writing)
            compare(covered, [])
            // The frames are drawn, beside the writing (above and below it
            // only where the lines leave rows between them).
            var framed = ScreenPixels.differing(before, after, besideWriting)
            compare(framed.length, boxes.length)
        }

        // A line of code comes with its indentation, which its box (from the
        // first glyph on) does not cover: a selection from the box's start,
        // a double click and select-all copy it; one from the middle does
        // not.
        function test_copiedCodeKeepsItsIndentation() {
            VideoInfo.recognitionLines = [
                { x: 0, y: 0, textWidth: 320, textHeight: 40, text: "def size(rows):" },
                { x: 80, y: 80, textWidth: 240, textHeight: 40, text: "    return len(rows)" }]
            createWindow()
            recognise()
            var s = imagePage().imageScale
            // What the clipboard takes: the entries of the lines selected.
            function copied() {
                return VideoInfo.clipboard.filter(function(text) { return text !== "" })
            }
            compare(shownTexts(), ["def size(rows):", "return len(rows)"])
            compare(copyAll(), ["def size(rows):", "    return len(rows)"])
            mouseClick(layer(), 5, 5)
            drag(layer(), 80 * s, lineY(1), 330 * s, lineY(1))
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(copied(), ["    return len(rows)"])
            mouseDoubleClickSequence(layer(), 200 * s, lineY(1))
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(copied(), ["    return len(rows)"])
            drag(layer(), 200 * s, lineY(1), 330 * s, lineY(1))
            keyClick(Qt.Key_C, Qt.ControlModifier)
            verify(copied().length === 1 && copied()[0].length > 0 && copied()[0][0] !== " ", copied()[0])
        }

        function test_selectingDownwardsCopiesTheRestOfOneLineAndTheStartOfTheNext() {
            twoLines()
            createWindow()
            recognise()
            var s = imagePage().imageScale
            drag(layer(), 200 * s, lineY(0), 200 * s, lineY(1))
            keyClick(Qt.Key_C, Qt.ControlModifier)
            var clip = VideoInfo.clipboard
            compare(clip.length, 2)
            verify(clip[0].length > 0 && clip[0].length < "hello world".length, clip[0])
            verify("hello world".endsWith(clip[0]), clip[0])
            verify(clip[1].length > 0 && clip[1].length < "second line".length, clip[1])
            verify("second line".indexOf(clip[1]) === 0, clip[1])
        }

        function test_selectingUpwardsCopiesTheSame() {
            twoLines()
            createWindow()
            recognise()
            var s = imagePage().imageScale
            drag(layer(), 200 * s, lineY(0), 200 * s, lineY(1))
            keyClick(Qt.Key_C, Qt.ControlModifier)
            var downwards = VideoInfo.clipboard
            drag(layer(), 200 * s, lineY(1), 200 * s, lineY(0))
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(VideoInfo.clipboard, downwards)
        }

        function test_doubleClickSelectsTheLineAndAPressClearsIt() {
            twoLines()
            createWindow()
            recognise()
            mouseDoubleClickSequence(layer(), 30, lineY(1))
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(VideoInfo.clipboard, ["", "second line"])
            mouseClick(layer(), 30, lineY(1))
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(VideoInfo.clipboard, ["", ""])
        }

        function test_selectAllCopiesEveryLineInModelOrder() {
            twoLines()
            createWindow()
            recognise()
            mouseClick(layer(), 5, 5)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(VideoInfo.clipboard, ["hello world", "second line"])
        }

        function test_shortcutsNeedExactlyControl() {
            twoLines()
            createWindow()
            recognise()
            mouseClick(layer(), 5, 5)
            keyClick(Qt.Key_A, Qt.ControlModifier | Qt.ShiftModifier)
            keyClick(Qt.Key_C, Qt.ControlModifier | Qt.ShiftModifier)
            compare(VideoInfo.count("setClipBoardText"), 0)
            verify(!imagePage().curSelectAllTextState)
        }

        function test_contextMenuSelectsAllAndCopies() {
            twoLines()
            createWindow()
            recognise()
            var menu = child("tavex-ai-lumentrac_Menu_textOperations")
            mouseClick(layer(), 30, lineY(0), Qt.RightButton)
            tryCompare(menu, "opened", true)
            var selectAll = child("textMenuSelectAll")
            mousePress(selectAll)
            verify(imagePage().curSelectAllTextState)
            mouseRelease(selectAll)
            tryCompare(menu, "opened", false)

            mouseClick(layer(), 30, lineY(0), Qt.RightButton)
            tryCompare(menu, "opened", true)
            mousePress(child("textMenuCopy"))
            compare(VideoInfo.clipboard, ["hello world", "second line"])
        }

        function test_returnCancelsTheLastRequestAndRestoresThePage() {
            VideoInfo.holdRecognition = true
            createWindow()
            recognise()
            var task = VideoInfo.lastTaskId()
            mouseClick(child("returnButton"))
            compare(VideoInfo.callsTo("cancelRecognizeTextInImage"), [[task]])
            var page = imagePage()
            verify(!page.screenCaptureVisible)
            verify(!page.allTextBoxVisible)
            verify(timeAxis().visible)
            verify(window.searchBoxUsable)
            verify(child("largeImageToolBar").visible)
            verify(!child("returnButton").visible)
        }

        function test_screenChangeClearsTheResultAndTheRectangle() {
            twoLines()
            createWindow()
            recognise()
            VideoInfo.clearCalls()
            window.screenWidth = window.screenWidth + 100
            compare(VideoInfo.count("clearRecognizingTextResult"), 1)
            var page = imagePage()
            compare([page.realStartX, page.realStartY, page.realEndX, page.realEndY], [0, 0, 0, 0])
            compare(child("tavex-ai-lumentrac_Repeater_imageText").count, 0)
        }

        function test_deletingAllDataWhileRecognitionWaitsEndsIt() {
            twoLines()
            createWindow()
            var axis = timeAxis()
            onWait = function(taskID) {
                // What the delete confirmation does; it runs inside the wait.
                axis.isDeleteAllData = true
                VideoInfo.clearUserData(4)
            }
            recognise()
            var task = VideoInfo.lastTaskId()
            compare(VideoInfo.callsTo("cancelRecognizeTextInImage"), [[task]])
            verify(VideoInfo.count("clearRecognizingTextResult") >= 1)
            compare(child("tavex-ai-lumentrac_Repeater_imageText").count, 0)
            var page = imagePage()
            verify(!page.screenCaptureVisible)
            verify(!page.allTextBoxVisible)
            verify(axis.visible)
            verify(window.searchBoxUsable)

            // History grows again: the timeline and the search box work.
            VideoInfo.addDay("today", [{ appName: "Browser", appIcon: "web-browser", timeLength: 80 }])
            tryVerify(function() { return child("largeImageToolBar").visible })
            mouseClick(child("tavex-ai-lumentrac_Text_searchBoxText"))
            compare(child("tavex-ai-lumentrac_TextInput_searchBoxText").parent.parent.textInputState, "edit")
        }
    }
}
