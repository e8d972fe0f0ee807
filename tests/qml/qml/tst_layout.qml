import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The window's pages fit the window whatever the screen's pixel ratio: Qt
// scales for the ratio, so the document's factors are window size / design
// size and nothing spills over the edges. (Run at ratios 1, 1.25 and 2.)
Item {
    id: host
    width: 1920
    height: 1034

    TestCase {
        name: "Layout"
        when: windowShown

        function init() {
            VideoInfo.reset()
        }

        function createWindow(w, h) {
            var component = Qt.createComponent("qrc:/qml/main.qml")
            verify(component.status === Component.Ready, component.errorString())
            var window = createTemporaryObject(component, host, { width: w, height: h })
            verify(window !== null)
            return window
        }

        function fillTimeline() {
            VideoInfo.addDay("2 days ago", [{ appName: "Editor", appIcon: "accessories-text-editor", timeLength: 400 },
                                            { appName: "Terminal", appIcon: "utilities-terminal", timeLength: 160 }])
            VideoInfo.addDay("today", [{ appName: "Browser", appIcon: "web-browser", timeLength: 2400 }])
        }

        function assertInside(window, item) {
            verify(item !== null)
            var r = item.mapToItem(window, 0, 0, item.width, item.height)
            verify(r.x >= -0.5 && r.y >= -0.5, item.objectName + " starts outside: " + r.x + "," + r.y)
            verify(r.x + r.width <= window.width + 1 && r.y + r.height <= window.height + 1,
                   item.objectName + " ends outside: " + (r.x + r.width) + "," + (r.y + r.height)
                   + " of " + window.width + "x" + window.height)
        }

        function test_factorsIgnoreThePixelRatio_data() {
            return [{ tag: "design size", w: 1920, h: 1034 },
                    { tag: "smaller window", w: 1280, h: 720 },
                    { tag: "larger window", w: 2560, h: 1400 }]
        }

        function test_factorsIgnoreThePixelRatio(data) {
            var window = createWindow(data.w, data.h)
            compare(window.widthScaleFactor, data.w / 1920)
            compare(window.heightScaleFactor, data.h / 1034)
            compare(window.appIconWidth, 24 * data.w / 1920)
            compare(window.screenScale, 1)
        }

        function test_startScreenFits_data() {
            return [{ tag: "1920x1034", w: 1920, h: 1034 }, { tag: "1280x720", w: 1280, h: 720 }]
        }

        function test_startScreenFits(data) {
            VideoInfo.startBtnVisibleAnswer = true
            var window = createWindow(data.w, data.h)
            var start = findChild(window, "startScreen")
            verify(start.visible)
            assertInside(window, start)
            assertInside(window, findChild(window, "tavex-ai-lumentrac_Button_start"))
            assertInside(window, findChild(window, "tavex-ai-lumentrac_Button_close"))
            assertInside(window, findChild(window, "tavex-ai-lumentrac_Button_menu"))
        }

        function test_timelinePageFits_data() {
            return [{ tag: "1920x1034", w: 1920, h: 1034 }, { tag: "1280x720", w: 1280, h: 720 }]
        }

        function test_timelinePageFits(data) {
            fillTimeline()
            var window = createWindow(data.w, data.h)
            wait(0)
            var names = ["timeAxisKnob", "lastPageButton", "nextPageButton", "largeImage", "largeImageToolBar",
                         "tavex-ai-lumentrac_Flickable_timeAxis", "tavex-ai-lumentrac_Button_startScreenshot",
                         "tavex-ai-lumentrac_Button_minimize"]
            for (var i = 0; i < names.length; ++i) {
                var item = findChild(window, names[i])
                verify(item !== null, names[i])
                tryVerify(function() { return item.visible }, 1000, names[i] + " visible "
                          + JSON.stringify(VideoInfo.names()) + " " + JSON.stringify(VideoInfo.requestedImages()))
                assertInside(window, item)
            }
        }
    }
}
