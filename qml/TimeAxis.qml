import QtQuick 2.15
import QtQuick.Window 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater
import "basecomponent"
import "timeaxis.js" as Geometry

// The timeline: a strip of days, each a label and one bar per application
// run, with the knob that chooses the moment of the large image. Bars are
// as wide as their runs (8 pixels per frame, 8 between runs), the same
// numbers VideoInfo maps back to frames, so they are not scaled.
Item {
    id: timeAxis

    property Item appRoot
    readonly property real w: appRoot.widthScaleFactor
    readonly property real h: appRoot.heightScaleFactor

    readonly property real margin: 50 * w
    readonly property real stripWidth: width - 2 * margin
    readonly property real contentWidth: dayRow.width
    readonly property bool hasContent: dayRepeater.count > 0
    readonly property real maxContentX: Geometry.maxContentX(contentWidth, stripWidth)

    property real contentX: 0
    property real moveSpace: stripWidth / 14
    // Bars exist for two strip widths on either side of the view.
    readonly property real cacheWidth: 2 * stripWidth
    property bool stripLaidOut: false
    property real globalMouseX: 0
    // Counters of hover and large-image requests. They only grow: the ids
    // VideoInfo builds from them end up in image URLs, and a URL used once
    // must never come back for another frame, since Qt keeps an unchanged
    // source without reloading it.
    property int preImageId: 0
    property int curShowImgId: 0
    property bool operateTimeAxis: false
    property real clickImageFlickableContentX: 0
    property bool isDeleteAllData: false
    property bool previewImgVisible: false
    property string showImgInfoPageImgSource: "image://" + VideoPreviewItem.curShowImageSource
    property string bigPreviewItemIconSource: VideoPreviewItem.curShowAppIcon
    property string bigPreviewItemAppName: VideoPreviewItem.curShowAppName
    // The knob's place on the visible strip (0 = its left edge).
    property real indicatorX: 0

    // Until the user places the knob, and again after all history was
    // deleted, the knob rests at the newest end and the large image follows.
    readonly property bool followsNewest: !operateTimeAxis || isDeleteAllData
    readonly property bool knobVisible: hasContent && (followsNewest || inView(savedKnobX()))
    // A minimised window shows no image: the newest frame's is taken once
    // the window is back, not read from disk for every frame recorded
    // meanwhile.
    readonly property bool minimised: Window.visibility === Window.Minimized
    property bool bigImageOutdated: false

    onMinimisedChanged: {
        if (!minimised && bigImageOutdated) {
            bigImageOutdated = false
            getBigPreviewImage()
        }
    }

    // Functions, not bindings: onContentXChanged may run before a property
    // bound to contentX has caught up.
    function savedKnobX() {
        return clickImageFlickableContentX - contentX
    }

    function inView(viewX) {
        return viewX >= 0 && viewX <= stripWidth
    }

    function operatingTimeAxis() {
        operateTimeAxis = true
        isDeleteAllData = false
    }

    function saveClickImageContentX() {
        clickImageFlickableContentX = indicatorX + contentX
    }

    function dayExtents() {
        var days = []
        for (var i = 0; i < dayRepeater.count; ++i) {
            var day = dayRepeater.itemAt(i)
            days.push(day ? { x: day.x, width: day.width, labelWidth: day.labelWidth }
                          : { x: 0, width: 0, labelWidth: 0 })
        }
        return days
    }

    function getIndicatorX() {
        return Geometry.indicatorRestX(contentWidth, stripWidth)
    }

    function updateContentXAndIndicator() {
        if (followsNewest)
            indicatorX = getIndicatorX()
        // Runs from the width change handlers, which may come before the
        // maxContentX binding has seen the new width.
        contentX = Geometry.maxContentX(contentWidth, stripWidth)
    }

    // The large image of the moment under timeline x `gx`.
    // False when no day lies under the position: nothing was asked for.
    function showBigImageAt(gx) {
        var day = Geometry.dayAt(dayExtents(), Geometry.stripX(gx, margin, contentX))
        if (day === null)
            return false
        VideoInfo.showCurShowImageItem(day.row, Math.floor(day.x), curShowImgId)
        bigPreviewItemIconSource = VideoPreviewItem.curShowAppIcon
        bigPreviewItemAppName = VideoPreviewItem.curShowAppName
        return true
    }

    function takeBigImageSource() {
        showImgInfoPageImgSource = "image://" + VideoPreviewItem.curShowImageSource
        appRoot.ocrImageType = 1
    }

    // The pointer placed the moment (press or drag on a bar or the knob).
    function selectMomentAt(gx) {
        curShowImgId += 1
        globalMouseX = gx
        if (!Geometry.onVisibleStrip(gx, margin, stripWidth))
            return
        indicatorX = Geometry.knobViewX(gx, margin, stripWidth, contentWidth, contentX)
        saveClickImageContentX()
        // Without a day the source would point again at an id that has no
        // image, such as the one cleared when all history was deleted.
        if (showBigImageAt(gx))
            takeBigImageSource()
    }

    function getBigPreviewImage() {
        if (!followsNewest)
            return
        if (minimised) {
            bigImageOutdated = true
            return
        }
        curShowImgId += 1
        globalMouseX = Geometry.autoImageGlobalX(indicatorX, margin, contentWidth, contentX)
        // An emptied strip keeps the source that the deletion cleared: the
        // provider has no image for the old id any more.
        if (showBigImageAt(globalMouseX))
            takeBigImageSource()
    }

    function hoverBar(day, run, xInBar, gx) {
        preImageId += 1
        VideoInfo.showPreviewImageItem(day, run, Math.floor(xInBar), preImageId)
        globalMouseX = gx
        previewImgVisible = !VideoInfo.isPreviewImgEmpty()
    }

    function hoverKnob(gx) {
        preImageId += 1
        globalMouseX = gx
        var sx = Geometry.knobHoverStripX(gx, margin, stripWidth, contentX)
        var day = Geometry.dayAt(dayExtents(), sx)
        if (day === null)
            return
        VideoInfo.showPreviewImageItem(day.row, Math.floor(day.x), preImageId)
        previewImgVisible = !VideoInfo.isPreviewImgEmpty()
    }

    function wheelScroll(delta) {
        var step = Geometry.wheelStep(contentX, moveSpace, maxContentX, delta, stripWidth)
        contentX = step.contentX
        if (step.loadOlder)
            VideoInfo.showPreDayAppData()
    }

    function previousPage() {
        var page = Geometry.previousPage(contentX, stripWidth)
        contentX = page.contentX
        if (page.loadOlder)
            VideoInfo.showPreDayAppData()
    }

    function nextPage() {
        contentX = Geometry.nextPage(contentX, stripWidth, maxContentX)
    }

    // Days just loaded (opening a search result loads back to its day) get
    // their places at the next polish; the centring needs them now, and the
    // jump to the newest end that the new width brings must come first.
    function layOutDays() {
        dayRow.forceLayout()
    }

    function setListViewContentXByImageInfo(dateIndex, frameLengthOfDay) {
        operatingTimeAxis()
        layOutDays()
        var target = frameLengthOfDay + Geometry.dayBarsStart(dayExtents(), dateIndex)
        var placed = Geometry.centreOnTarget(target, stripWidth, contentWidth)
        contentX = placed.contentX
        indicatorX = placed.knobX
        saveClickImageContentX()
    }

    function setBigPreviewItemIconAndAppName(icon, appName) {
        bigPreviewItemIconSource = icon
        bigPreviewItemAppName = appName
    }

    // Each day's bars follow the view once positions, offset and widths are
    // final for this turn of the event loop. Before the strip's first layout
    // every day would think it lies at its start.
    function scheduleBars() {
        if (stripLaidOut)
            Qt.callLater(showBars)
    }

    function showBars() {
        for (var i = 0; i < dayRepeater.count; ++i) {
            var day = dayRepeater.itemAt(i)
            if (day)
                day.showSpan()
        }
    }

    function globalX(item, x) {
        return item.mapToItem(timeAxis, x, 0).x
    }

    onContentWidthChanged: {
        updateContentXAndIndicator()
        Qt.callLater(getBigPreviewImage)
    }
    onStripWidthChanged: {
        scheduleBars()
        updateContentXAndIndicator()
        Qt.callLater(getBigPreviewImage)
    }
    onContentXChanged: {
        scheduleBars()
        if (!followsNewest) {
            var saved = savedKnobX()
            if (inView(saved))
                indicatorX = saved
        }
        Qt.callLater(getBigPreviewImage)
    }

    // Wheel events nobody on the strip takes end up here.
    MouseArea {
        anchors.fill: strip
        acceptedButtons: Qt.NoButton
        onWheel: timeAxis.wheelScroll(wheel.angleDelta.y)
    }

    Flickable {
        id: strip
        objectName: "tavex-ai-lumentrac_Flickable_timeAxis"
        Accessible.name: objectName
        x: timeAxis.margin
        width: timeAxis.stripWidth
        // The date labels keep the style's font, so the clipped strip is
        // never lower than their line.
        height: Math.max(16 * timeAxis.h, Math.ceil(dateMetrics.height))
        anchors.verticalCenter: parent.verticalCenter
        clip: true

        FontMetrics {
            id: dateMetrics
            font.family: StylePrivater.StyleHelper.font.family
            font.pointSize: StylePrivater.StyleHelper.font.pointSize
        }
        interactive: false
        contentWidth: Math.max(width, timeAxis.contentWidth)
        contentHeight: height
        contentX: timeAxis.contentX

        Row {
            id: dayRow
            objectName: "tavex-ai-lumentrac_ListView_timeAxis"
            Accessible.name: objectName
            height: strip.height
            onPositioningComplete: {
                timeAxis.stripLaidOut = true
                timeAxis.scheduleBars()
            }

            Repeater {
                id: dayRepeater
                model: VideoInfo.dayAppModel
                onModelChanged: timeAxis.updateContentXAndIndicator()

                // A day is its label and the width of its runs; of its bars
                // only those near the view exist. A day of hundreds of runs
                // would otherwise cost an item per run, whether seen or not.
                delegate: Item {
                    id: day

                    readonly property int dayIndex: index
                    readonly property real labelWidth: label.width
                    readonly property QtObject runs: appModel
                    // Where each run starts within the bars, and the run whose
                    // width still grows.
                    property var starts: []
                    property QtObject lastRun: null
                    property real barsWidth: 0
                    // The runs that have bars now, {first, last}.
                    property var shown: ({ first: 0, last: -1 })

                    width: label.width + bars.width
                    height: dayRow.height

                    function runAt(i) {
                        return runs ? runs.data(runs.index(i, 0), 257) : null
                    }

                    function startOf(i) {
                        return i >= 0 && i < starts.length ? starts[i] : 0
                    }

                    function measure() {
                        barsWidth = starts.length > 0 && lastRun ? starts[starts.length - 1] + lastRun.timeLength : 0
                    }

                    function rebuild() {
                        starts = []
                        barShown.clear()
                        shown = { first: 0, last: -1 }
                        readRuns()
                    }

                    // Runs only ever come at the end, and only the last one
                    // grows, so a start once known stays.
                    function readRuns() {
                        var count = runs ? runs.rowCount() : 0
                        if (count < starts.length) {
                            rebuild()
                            return
                        }
                        var widths = []
                        for (var i = starts.length; i < count; ++i)
                            widths.push(runAt(i).timeLength)
                        if (widths.length > 0) {
                            var from = starts.length > 0 ? startOf(starts.length - 1) + runAt(starts.length - 1).timeLength
                                                           + bars.spacing : 0
                            var added = Geometry.runStarts(widths, bars.spacing)
                            for (var j = 0; j < added.length; ++j)
                                starts.push(from + added[j])
                        }
                        lastRun = count > 0 ? runAt(count - 1) : null
                        measure()
                        timeAxis.scheduleBars()
                    }

                    // Bars for the runs within the view and its cache.
                    function showSpan() {
                        var from = timeAxis.contentX - timeAxis.cacheWidth - x - labelWidth
                        var to = from + timeAxis.stripWidth + 2 * timeAxis.cacheWidth
                        if (shown.last < shown.first && (to <= 0 || from >= barsWidth))
                            return
                        var wanted = Geometry.runsInSpan(starts, barsWidth, from, to)
                        var steps = Geometry.windowSteps(shown, wanted)
                        if (steps.clear) {
                            barShown.clear()
                        } else {
                            if (steps.removeBack > 0)
                                barShown.remove(barShown.count - steps.removeBack, steps.removeBack)
                            if (steps.removeFront > 0)
                                barShown.remove(0, steps.removeFront)
                            for (var k = 0; k < steps.prepend; ++k)
                                barShown.insert(k, { runIndex: wanted.first + k })
                        }
                        var appended = []
                        for (var i = steps.appendFrom; i <= steps.appendTo; ++i)
                            appended.push({ runIndex: i })
                        if (appended.length > 0)
                            barShown.append(appended)
                        shown = wanted
                    }

                    Component.onCompleted: readRuns()
                    // The day model announces every row as changed when a day
                    // comes in front; only another model means other runs.
                    onRunsChanged: rebuild()

                    Connections {
                        target: day.runs
                        function onRowsInserted() { day.readRuns() }
                        function onRowsRemoved() { day.readRuns() }
                        function onModelReset() { day.rebuild() }
                    }

                    Connections {
                        target: day.lastRun
                        function onTimeLengthChanged() { day.measure() }
                    }

                    ListModel {
                        id: barShown
                    }

                    Item {
                        id: label
                        width: dateText.implicitWidth + 2 * timeAxis.w
                        height: parent.height

                        Text {
                            id: dateText
                            objectName: "tavex-ai-lumentrac_Text_date"
                            Accessible.name: objectName
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: "·" + date + "·"
                            color: StylePrivater.StyleHelper.textcolorrole
                            font.family: StylePrivater.StyleHelper.font.family
                            font.pointSize: StylePrivater.StyleHelper.font.pointSize
                        }
                    }

                    Item {
                        id: bars
                        objectName: "tavex-ai-lumentrac_ListView_dayTimeAxis"
                        Accessible.name: objectName
                        readonly property int spacing: 8
                        x: label.width
                        width: day.barsWidth
                        anchors.verticalCenter: parent.verticalCenter
                        height: 8 * timeAxis.h

                        Repeater {
                            model: barShown

                            delegate: Rectangle {
                                id: bar

                                readonly property int runIndex: model.runIndex
                                readonly property QtObject run: day.runAt(runIndex)
                                readonly property bool hovered: barArea.containsMouse || barArea.pressed

                                x: day.startOf(runIndex)
                                width: run ? run.timeLength : 0
                                height: bars.height
                                radius: 8
                                // Window text (#262626 in the light style) at a quarter:
                                // a fixed dark grey would vanish on the dark background.
                                readonly property color ink: StylePrivater.StyleHelper.windowtextcolorrole
                                color: hovered ? StylePrivater.StyleHelper.highlightcolorrole
                                               : Qt.rgba(ink.r, ink.g, ink.b, 0.25)

                                AppProgramIcon {
                                    anchors.centerIn: parent
                                    visible: bar.width > timeAxis.appRoot.appIconWidth
                                    width: timeAxis.appRoot.appIconWidth
                                    height: width
                                    source: bar.run ? bar.run.appIcon : ""
                                }

                                MouseArea {
                                    id: barArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onEntered: timeAxis.hoverBar(day.dayIndex, bar.runIndex, mouseX, timeAxis.globalX(barArea, mouseX))
                                    onPositionChanged: {
                                        if (pressed) {
                                            timeAxis.previewImgVisible = false
                                            timeAxis.selectMomentAt(timeAxis.globalX(barArea, mouse.x))
                                        } else {
                                            timeAxis.hoverBar(day.dayIndex, bar.runIndex, mouse.x, timeAxis.globalX(barArea, mouse.x))
                                        }
                                    }
                                    onPressed: {
                                        timeAxis.operatingTimeAxis()
                                        timeAxis.previewImgVisible = false
                                        timeAxis.selectMomentAt(timeAxis.globalX(barArea, mouse.x))
                                    }
                                    onExited: timeAxis.previewImgVisible = false
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Image {
        id: indicator
        objectName: "timeAxisIndicator"
        visible: timeAxis.knobVisible
        width: 12 * timeAxis.w
        height: 8 * timeAxis.h
        x: timeAxis.margin + timeAxis.indicatorX - width / 2
        y: -2 * timeAxis.h
        sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
        source: "qrc:/image/upindicator.svg"

        MouseArea {
            id: indicatorArea
            anchors.fill: parent
            anchors.margins: -4
            onPressed: {
                timeAxis.operatingTimeAxis()
                timeAxis.selectMomentAt(timeAxis.globalX(indicatorArea, mouse.x))
            }
            onPositionChanged: {
                if (pressed)
                    timeAxis.selectMomentAt(timeAxis.globalX(indicatorArea, mouse.x))
            }
        }
    }

    Rectangle {
        id: knob
        objectName: "timeAxisKnob"
        visible: timeAxis.knobVisible
        width: 8 * timeAxis.w
        height: 24 * timeAxis.h
        radius: 4 * timeAxis.w
        x: timeAxis.margin + timeAxis.indicatorX - width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: "#FFFFFF"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08)

        Rectangle {
            anchors.centerIn: parent
            width: parent.width - 4 * timeAxis.w
            height: parent.height - 4 * timeAxis.h
            radius: width / 2
            color: StylePrivater.StyleHelper.highlightcolorrole
        }

        MouseArea {
            id: knobArea
            anchors.fill: parent
            anchors.margins: -4
            hoverEnabled: true
            onEntered: timeAxis.hoverKnob(timeAxis.globalX(knobArea, mouseX))
            onPressed: {
                timeAxis.operatingTimeAxis()
                timeAxis.previewImgVisible = false
                timeAxis.saveClickImageContentX()
            }
            onPositionChanged: {
                if (pressed) {
                    timeAxis.previewImgVisible = false
                    timeAxis.selectMomentAt(timeAxis.globalX(knobArea, mouse.x))
                }
            }
            onExited: timeAxis.previewImgVisible = false
        }
    }
}
