import QtQuick 2.15
import QtTest 1.15

// The window frame: title bar and its menu, the start screen, the search
// box, and the root's reactions to the tray and to VideoInfo.
Item {
    id: host
    width: 1920
    height: 1034

    TestCase {
        id: test
        name: "Window"
        when: windowShown

        property var window: null

        function init() {
            VideoInfo.reset()
        }

        function createWindow() {
            var component = Qt.createComponent("qrc:/qml/main.qml")
            verify(component.status === Component.Ready, component.errorString())
            window = createTemporaryObject(component, host, { width: host.width, height: host.height })
            verify(window !== null)
            return window
        }

        function child(name) {
            var item = findChild(window, name)
            verify(item !== null, name)
            return item
        }

        function searchBox() {
            return child("tavex-ai-lumentrac_TextInput_searchBoxText").parent.parent
        }

        function openSearch() {
            mouseClick(child("tavex-ai-lumentrac_Text_searchBoxText"))
            compare(searchBox().textInputState, "edit")
        }

        function openMenu() {
            mouseClick(child("tavex-ai-lumentrac_Button_menu"))
            var menu = child("tavex-ai-lumentrac_Menu_context")
            tryCompare(menu, "opened", true)
            return menu
        }

        function test_namedElementsCarryTheirAccessibleNames_data() {
            return [
                { tag: "menu button", name: "tavex-ai-lumentrac_Button_menu" },
                { tag: "minimize button", name: "tavex-ai-lumentrac_Button_minimize" },
                { tag: "close button", name: "tavex-ai-lumentrac_Button_close" },
                { tag: "start button", name: "tavex-ai-lumentrac_Button_start" },
                { tag: "start text", name: "tavex-ai-lumentrac_Text_start" },
                { tag: "product name", name: "tavex-ai-lumentrac_Text_lumentrac" },
                { tag: "start screen text", name: "tavex-ai-lumentrac_Text_default" },
                { tag: "search text", name: "tavex-ai-lumentrac_Text_searchBoxText" },
                { tag: "search input", name: "tavex-ai-lumentrac_TextInput_searchBoxText" },
                { tag: "strip", name: "tavex-ai-lumentrac_Flickable_timeAxis" },
                { tag: "day list", name: "tavex-ai-lumentrac_ListView_timeAxis" },
                { tag: "day bars", name: "tavex-ai-lumentrac_ListView_dayTimeAxis" },
                { tag: "day label", name: "tavex-ai-lumentrac_Text_date" },
                { tag: "application name", name: "tavex-ai-lumentrac_Text_appName" },
                { tag: "recognised lines", name: "tavex-ai-lumentrac_Repeater_imageText" },
                { tag: "recognition button", name: "tavex-ai-lumentrac_Button_startScreenshot" },
                { tag: "return text", name: "tavex-ai-lumentrac_Text_returnBtn" },
                { tag: "mask", name: "tavex-ai-lumentrac_Shape_path" },
                { tag: "settings entry", name: "tavex-ai-lumentrac_Action_settings" },
                { tag: "help entry", name: "tavex-ai-lumentrac_Action_help" },
                { tag: "about entry", name: "tavex-ai-lumentrac_Action_about" },
                { tag: "exit entry", name: "tavex-ai-lumentrac_Action_exit" }
            ]
        }

        function test_namedElementsCarryTheirAccessibleNames(data) {
            VideoInfo.addDay("today", [{ appName: "Browser", appIcon: "web-browser", timeLength: 80 }])
            createWindow()
            var item = child(data.name)
            compare(item.Accessible.name, data.name)
        }

        function test_menusCarryTheirAccessibleNames() {
            createWindow()
            compare(child("tavex-ai-lumentrac_Menu_context").contentItem.Accessible.name,
                    "tavex-ai-lumentrac_Menu_context")
            compare(child("tavex-ai-lumentrac_Menu_textOperations").contentItem.Accessible.name,
                    "tavex-ai-lumentrac_Menu_textOperations")
        }

        function test_closeDialogOpensOnlyWhileTheWindowIsVisible_data() {
            var rows = []
            var ways = ["close button", "menu exit", "tray exit", "window manager close"]
            for (var i = 0; i < ways.length; ++i) {
                rows.push({ tag: ways[i] + ", window shown", way: ways[i], shown: true })
                rows.push({ tag: ways[i] + ", window hidden", way: ways[i], shown: false })
            }
            return rows
        }

        function test_closeDialogOpensOnlyWhileTheWindowIsVisible(data) {
            createWindow()
            CustomTitleBar.visibleAnswer = data.shown
            if (data.way === "close button") {
                mouseClick(child("tavex-ai-lumentrac_Button_close"))
            } else if (data.way === "menu exit") {
                openMenu()
                mousePress(child("tavex-ai-lumentrac_Action_exit"))
            } else if (data.way === "tray exit") {
                trayIcon.quitMemory()
            } else {
                VideoInfo.quitLumentrac()
            }
            compare(window.closeBtnPopUpVisible, data.shown)
            verify(CustomTitleBar.count("windowVisible") >= 1)
        }

        function test_menuEntriesActOnPress_data() {
            return [{ tag: "settings", entry: "tavex-ai-lumentrac_Action_settings", flag: "settingsPageVisible" },
                    { tag: "help", entry: "tavex-ai-lumentrac_Action_help", call: "showGuide" },
                    { tag: "about", entry: "tavex-ai-lumentrac_Action_about", flag: "aboutPageVisible" }]
        }

        function test_menuEntriesActOnPress(data) {
            createWindow()
            var menu = openMenu()
            mousePress(child(data.entry))
            if (data.flag)
                verify(window[data.flag])
            else
                compare(VideoInfo.count(data.call), 1)
            tryCompare(menu, "opened", false)
        }

        function test_theMenuIsModalAndLeavesTheWindowUndimmed() {
            createWindow()
            var menu = openMenu()
            verify(menu.modal)
            // A dimmed modal popup lays a shade beside itself on the overlay.
            var popupItem = menu.contentItem.parent
            var overlay = popupItem.parent
            var shades = []
            for (var i = 0; i < overlay.children.length; ++i) {
                var item = overlay.children[i]
                if (item !== popupItem && item.visible && item.opacity > 0)
                    shades.push(item.width + "x" + item.height)
            }
            compare(shades, [])
        }

        function test_menuClosesWhenItLosesTheFocus() {
            createWindow()
            var menu = openMenu()
            verify(menu.activeFocus)
            child("tavex-ai-lumentrac_TextInput_searchBoxText").forceActiveFocus()
            tryCompare(menu, "opened", false)
        }

        function test_minimizeButtonMinimizesTheWindow() {
            createWindow()
            mouseClick(child("tavex-ai-lumentrac_Button_minimize"))
            compare(CustomTitleBar.count("minimizeTheWindow"), 1)
        }

        function test_startScreenShowsUntilRecordingWasStarted_data() {
            return [{ tag: "never started", answer: true }, { tag: "started before", answer: false }]
        }

        function test_startScreenShowsUntilRecordingWasStarted(data) {
            VideoInfo.startBtnVisibleAnswer = data.answer
            createWindow()
            compare(child("startScreen").visible, data.answer)
            compare(child("tavex-ai-lumentrac_Flickable_timeAxis").parent.parent.visible, !data.answer)
        }

        function test_startButtonStartsAndMinimizesUnlessTheClockIsBehind_data() {
            return [{ tag: "clock fine", behind: false, minimized: 1 },
                    { tag: "clock behind the history", behind: true, minimized: 0 }]
        }

        function test_startButtonStartsAndMinimizesUnlessTheClockIsBehind(data) {
            VideoInfo.startBtnVisibleAnswer = true
            VideoInfo.backInTimeOnStart = data.behind
            createWindow()
            mouseClick(child("tavex-ai-lumentrac_Button_start"))
            compare(VideoInfo.count("startMemory"), 1)
            verify(!child("startScreen").visible)
            verify(child("tavex-ai-lumentrac_Flickable_timeAxis").parent.parent.visible)
            compare(window.timeChangeTipVisible, data.behind)
            compare(CustomTitleBar.count("minimizeTheWindow"), data.minimized)
        }

        function test_trayStartShowsTheTimelineAndMinimizes() {
            VideoInfo.startBtnVisibleAnswer = true
            createWindow()
            trayIcon.startMemory()
            verify(!child("startScreen").visible)
            verify(child("tavex-ai-lumentrac_Flickable_timeAxis").parent.parent.visible)
            compare(CustomTitleBar.count("minimizeTheWindow"), 1)
            compare(VideoInfo.count("startMemory"), 0)
        }

        function test_traySettingsOpensTheSettings() {
            createWindow()
            trayIcon.openSettings()
            verify(window.settingsPageVisible)
        }

        function test_backInTimeOpensTheTimeChangeTip() {
            createWindow()
            VideoInfo.backInTimeDetected()
            verify(window.timeChangeTipVisible)
        }

        function test_typingSearchesOncePerChangeOnTheActiveTab_data() {
            return [{ tag: "text tab", tab: "textMatch", call: "showTextSearchResult" },
                    { tag: "image tab", tab: "imageMatch", call: "showImageSearchResult" }]
        }

        function test_typingSearchesOncePerChangeOnTheActiveTab(data) {
            createWindow()
            searchBox().resultPage.state = data.tab
            openSearch()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_C)
            compare(VideoInfo.callsTo(data.call), [["a"], ["ab"], ["abc"]])
            keyClick(Qt.Key_Return)
            compare(VideoInfo.count(data.call), 4)
            compare(VideoInfo.count("clearSearchTaskAndResult"), 0)

            var input = child("tavex-ai-lumentrac_TextInput_searchBoxText")
            input.selectAll()
            keyClick(Qt.Key_Backspace)
            var names = VideoInfo.names()
            compare(names.slice(-2), [data.call, "clearSearchTaskAndResult"])
            compare(VideoInfo.callsTo(data.call).pop(), [""])
        }

        function test_editingOpensTheSearchAndTheOverlayLeavesIt() {
            createWindow()
            var titleBar = child("tavex-ai-lumentrac_Button_menu").parent
            var timeline = child("tavex-ai-lumentrac_Flickable_timeAxis").parent.parent
            var overlay = child("searchBackground")
            openSearch()
            verify(!titleBar.visible)
            verify(!timeline.visible)
            verify(overlay.visible)
            verify(searchBox().resultPage.visible)
            compare(searchBox().border.width, 2)

            mouseClick(overlay, 20, host.height - 20)
            compare(searchBox().textInputState, "normal")
            compare(VideoInfo.count("clearSearchTask"), 1)
            verify(titleBar.visible)
            verify(timeline.visible)
            verify(!overlay.visible)
            verify(!searchBox().resultPage.visible)
        }

        function test_searchBoxTakesNoClickOnTheStartScreenOrDuringRecognition_data() {
            return [{ tag: "start screen", startScreen: true, usable: true },
                    { tag: "region recognition", startScreen: false, usable: false }]
        }

        function test_searchBoxTakesNoClickOnTheStartScreenOrDuringRecognition(data) {
            VideoInfo.startBtnVisibleAnswer = data.startScreen
            createWindow()
            window.searchBoxUsable = data.usable
            mouseClick(child("tavex-ai-lumentrac_Text_searchBoxText"))
            compare(searchBox().textInputState, "normal")
            verify(!child("searchBackground").visible)
        }

        function test_emptyResultTipsShowUntilTheTextChanges() {
            createWindow()
            var page = searchBox().resultPage
            VideoInfo.textSearchResultIsEmpty()
            VideoInfo.imageSearchResultIsEmpty()
            verify(page.textSearchNoResultTipVisible)
            verify(page.imageSearchNoResultTipVisible)
            openSearch()
            keyClick(Qt.Key_X)
            verify(!page.textSearchNoResultTipVisible)
            verify(!page.imageSearchNoResultTipVisible)
        }

        function test_clearButtonEmptiesTheTextAndTheResults() {
            createWindow()
            openSearch()
            keyClick(Qt.Key_Q)
            VideoInfo.clearCalls()
            mouseClick(child("searchClearButton"))
            compare(child("tavex-ai-lumentrac_TextInput_searchBoxText").text, "")
            verify(VideoInfo.count("clearSearchTaskAndResult") >= 1)
        }

        function test_typedTextIsShownAsPlainText() {
            createWindow()
            openSearch()
            var input = child("tavex-ai-lumentrac_TextInput_searchBoxText")
            input.text = "<b>bold</b>"
            mouseClick(child("searchBackground"), 20, host.height - 20)
            var shown = child("tavex-ai-lumentrac_Text_searchBoxText")
            compare(shown.textFormat, Text.PlainText)
            compare(shown.text, "<b>bold</b>")
        }

        function test_placeholderShowsWhileTheTextIsEmpty() {
            createWindow()
            var shown = child("tavex-ai-lumentrac_Text_searchBoxText")
            compare(shown.text, "Enter your memory fragments...")
            compare(shown.opacity, 0.3)
        }

        function test_themeChangeSwapsBackgroundAndOverlay() {
            createWindow()
            var background = child("background")
            var overlay = child("searchBackground")
            compare(String(background.source), "qrc:/image/lumentracbackground.svg")
            compare(String(overlay.color), "#262626")
            VideoInfo.themeTypeAnswer = 1
            VideoInfo.themeChanged()
            compare(String(background.source), "qrc:/image/lumentracdarkbackground.svg")
            compare(String(overlay.color), "#ffffff")
        }

        function test_recognitionResultSetsResultReturned() {
            createWindow()
            window.ocrResultReturned = false
            VideoInfo.screenshotOCRTextDataReady()
            verify(window.ocrResultReturned)
        }

        function test_subsystemNoticeFlagIsReadAtCreation() {
            VideoInfo.subsystemAvailableAnswer = false
            createWindow()
            verify(window.subsystemUnavailableWindowVisible)
            VideoInfo.subsystemAvailableAnswer = true
            verify(window.subsystemUnavailableWindowVisible)
        }
    }
}
