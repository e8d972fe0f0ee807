import QtQuick 2.15
import QtTest 1.15

// The search result page: its tabs, the no-result tips, paging as the grid
// is shown and scrolled, and opening a result on the timeline.
Item {
    id: host
    width: 1920
    height: 1034

    TestCase {
        id: test
        name: "SearchResult"
        when: windowShown

        property var window: null

        function init() {
            VideoInfo.reset()
        }

        function createWindow(w, h) {
            var component = Qt.createComponent("qrc:/qml/main.qml")
            verify(component.status === Component.Ready, component.errorString())
            window = createTemporaryObject(component, host, { width: w || host.width, height: h || host.height })
            verify(window !== null)
            return window
        }

        function child(name) {
            var item = findChild(window, name)
            verify(item !== null, name)
            return item
        }

        function resultPage() {
            return child("searchResultPage")
        }

        function resultArea(tab) {
            return tab === "imageMatch" ? resultPage().imageResultArea : resultPage().textResultArea
        }

        // The grids lay out their cards at the next polish.
        function addResults(type, items) {
            var target = resultArea(type === 2 ? "textMatch" : "imageMatch")
            var expected = target.count + items.length
            VideoInfo.addSearchResults(type, items)
            tryCompare(target, "count", expected)
            wait(0)
        }

        function searchInput() {
            return child("tavex-ai-lumentrac_TextInput_searchBoxText")
        }

        function openSearch(text) {
            mouseClick(child("tavex-ai-lumentrac_Text_searchBoxText"))
            verify(resultPage().visible)
            if (text !== undefined)
                searchInput().text = text
        }

        function makeResults(count, day, first) {
            var items = []
            for (var i = 0; i < count; ++i) {
                var n = (first || 0) + i
                items.push({ source: "videoImageProvider/result" + n, name: "App " + n, day: day || "today",
                             imageDateIndex: 0, frameLengthOfDay: 8 * n })
            }
            return items
        }

        function cards(area) {
            var grid = findChild(area, "tavex-ai-lumentrac_GridView_searchResult")
            var found = []
            for (var i = 0; i < grid.contentItem.children.length; ++i) {
                var item = grid.contentItem.children[i]
                if (item.objectName === "searchResultCard")
                    found.push(item)
            }
            found.sort(function(a, b) { return a.y === b.y ? a.x - b.x : a.y - b.y })
            return found
        }

        function tabLabel(name) {
            return child(name === "textMatch" ? "tavex-ai-lumentrac_Text_textMatchResult"
                                              : "tavex-ai-lumentrac_Text_imageMatchResult")
        }

        function test_namedElementsCarryTheirAccessibleNames_data() {
            return [{ tag: "title", name: "tavex-ai-lumentrac_Text_searchResult" },
                    { tag: "text tab", name: "tavex-ai-lumentrac_Text_textMatchResult" },
                    { tag: "image tab", name: "tavex-ai-lumentrac_Text_imageMatchResult" },
                    { tag: "no result", name: "tavex-ai-lumentrac_Text_noResult" },
                    { tag: "scroller", name: "tavex-ai-lumentrac_Flickable_searchResult" },
                    { tag: "scroll bar", name: "tavex-ai-lumentrac_ScrollBar_searchResult" },
                    { tag: "grid", name: "tavex-ai-lumentrac_GridView_searchResult" }]
        }

        function test_namedElementsCarryTheirAccessibleNames(data) {
            createWindow()
            compare(child(data.name).Accessible.name, data.name)
        }

        function test_switchingTabsWhileASearchCountsShowsNoStaleTip() {
            createWindow()
            openSearch("abc")
            compare(VideoInfo.callsTo("showTextSearchResult").pop(), ["abc"])
            // The text list came back empty; the image list is still counted.
            VideoInfo.textSearchResultIsEmpty()
            verify(child("noResultTip").visible)

            VideoInfo.clearCalls()
            mouseClick(tabLabel("imageMatch"))
            compare(resultPage().state, "imageMatch")
            verify(!child("noResultTip").visible, "the text tab's tip must not show on the image tab")
            // The image tab fills from the current search's stored list.
            compare(VideoInfo.names(), ["clearSearchTask", "continueShowImageSearchResult"])
            compare(VideoInfo.callsTo("continueShowImageSearchResult")[0], ["abc"])
            addResults(3, makeResults(5))
            compare(cards(resultArea("imageMatch")).length, 5)
            verify(resultArea("imageMatch").visible)
            verify(!resultArea("textMatch").visible)
            verify(!child("noResultTip").visible)

            // Back on the text tab, its own tip is still the current one.
            mouseClick(tabLabel("textMatch"))
            verify(child("noResultTip").visible)

            // A new text drops the tip before its search answers.
            searchInput().text = "abcd"
            verify(!child("noResultTip").visible)
            compare(VideoInfo.callsTo("showTextSearchResult").pop(), ["abcd"])
        }

        function test_theNextSearchRunsForTheActiveTab() {
            createWindow()
            openSearch("r")
            mouseClick(tabLabel("imageMatch"))
            VideoInfo.clearCalls()
            searchInput().text = "red"
            compare(VideoInfo.callsTo("showImageSearchResult"), [["red"]])
            compare(VideoInfo.count("showTextSearchResult"), 0)
            compare(tabLabel("imageMatch").font.bold, true)
            compare(tabLabel("textMatch").font.bold, false)
            verify(child("imageMatchUnderline").visible)
            verify(!child("textMatchUnderline").visible)
        }

        function test_aTabShownWithAFullPageDoesNotPageIn_data() {
            return [{ tag: "29 cards", count: 29, calls: 1 }, { tag: "30 cards", count: 30, calls: 0 }]
        }

        function test_aTabShownWithAFullPageDoesNotPageIn(data) {
            createWindow()
            openSearch("abc")
            addResults(3, makeResults(data.count))
            VideoInfo.clearCalls()
            mouseClick(tabLabel("imageMatch"))
            compare(VideoInfo.count("continueShowImageSearchResult"), data.calls)
        }

        function test_scrollingToTheEndPagesInOncePerArrival() {
            createWindow()
            openSearch("abc")
            addResults(2, makeResults(36))
            var scroller = resultArea("textMatch")
            compare(scroller.contentHeight, 6 * 214 * window.heightScaleFactor)
            VideoInfo.clearCalls()

            scroller.contentY = scroller.contentHeight - scroller.height
            compare(VideoInfo.names(), ["clearSearchTask", "continueShowTextSearchResult"])
            compare(VideoInfo.callsTo("continueShowTextSearchResult")[0], ["abc"])
            scroller.contentY -= 1
            scroller.contentY += 1
            compare(VideoInfo.count("continueShowTextSearchResult"), 2)

            // The next page moves the end away; reaching it again pages in again.
            addResults(2, makeResults(12, "today", 36))
            verify(!scroller.atYEnd)
            scroller.contentY = scroller.contentHeight - scroller.height
            compare(VideoInfo.count("continueShowTextSearchResult"), 3)
            compare(VideoInfo.count("continueShowImageSearchResult"), 0)
        }

        function test_anEmptiedGridDoesNotStopTheNewSearch() {
            createWindow()
            openSearch("abc")
            addResults(2, makeResults(36))
            var scroller = resultArea("textMatch")
            scroller.contentY = 100
            VideoInfo.clearCalls()
            searchInput().text = "abcd"
            VideoInfo.reset()   // the new search empties both models
            tryCompare(scroller, "contentHeight", 0)
            compare(VideoInfo.count("clearSearchTask"), 0)
            compare(VideoInfo.count("continueShowTextSearchResult"), 0)
        }

        function test_aCardOpensOnItsDay_data() {
            return [{ tag: "text result, older days loaded since", tab: "textMatch", type: 2, day: "today", row: 2 },
                    { tag: "image result, older days loaded since", tab: "imageMatch", type: 3, day: "today", row: 2 },
                    { tag: "day not on the timeline", tab: "textMatch", type: 2, day: "last year", row: -1 }]
        }

        function test_aCardOpensOnItsDay(data) {
            VideoInfo.addDay("yesterday", [{ appName: "Editor", appIcon: "accessories-text-editor", timeLength: 800 }])
            VideoInfo.addDay("today", [{ appName: "Browser", appIcon: "web-browser", timeLength: 2400 }])
            createWindow()
            openSearch("abc")
            if (data.tab === "imageMatch")
                mouseClick(tabLabel("imageMatch"))
            // Cards arrive while the timeline holds two days ("today" is row 1) ...
            var items = makeResults(3, data.day)
            for (var i = 0; i < items.length; ++i)
                items[i].imageDateIndex = data.row < 0 ? -1 : 1
            addResults(data.type, items)
            // ... then an older day is loaded, and "today" moves to row 2.
            VideoInfo.addOlderDay("2 days ago", [{ appName: "Terminal", appIcon: "utilities-terminal", timeLength: 400 }])
            var timeAxis = child("tavex-ai-lumentrac_Flickable_timeAxis").parent
            wait(0)
            VideoInfo.clearCalls()

            var card = cards(resultArea(data.tab))[1]
            mouseClick(card)

            compare(findChild(window, "tavex-ai-lumentrac_TextInput_searchBoxText").parent.parent.textInputState,
                    "normal")
            verify(!resultPage().visible)
            compare(VideoInfo.names()[0], "clearSearchTask")
            compare(VideoInfo.callsTo("pinSearchResultImage"), [[data.type, "videoImageProvider/result1"]])
            while (!timeAxis.hasOwnProperty("setListViewContentXByImageInfo"))
                timeAxis = timeAxis.parent
            compare(timeAxis.showImgInfoPageImgSource, "image://videoImageProvider/result1")
            compare(timeAxis.bigPreviewItemAppName, "App 1")
            compare(timeAxis.bigPreviewItemIconSource, "application-x-executable")
            verify(timeAxis.operateTimeAxis)
            compare(window.ocrImageType, data.type)
            compare(window.ocrImageId, "videoImageProvider/result1")
            var days = timeAxis.dayExtents()
            var barsStart = data.row < 0 ? 0 : days[data.row].x + days[data.row].labelWidth
            compare(timeAxis.clickImageFlickableContentX, barsStart + 8)
        }

        function test_aCardOfAnOlderDayOpensOnItsMoment() {
            VideoInfo.addDay("yesterday", [{ appName: "Editor", appIcon: "accessories-text-editor", timeLength: 800 }])
            VideoInfo.addDay("today", [{ appName: "Browser", appIcon: "web-browser", timeLength: 2400 }])
            VideoInfo.addDayToLoad("2 days ago", [{ appName: "Mail", appIcon: "mail", timeLength: 1600 }])
            VideoInfo.addDayToLoad("3 days ago", [{ appName: "Terminal", appIcon: "utilities-terminal", timeLength: 4000 }])
            VideoInfo.addDayToLoad("4 days ago", [{ appName: "Files", appIcon: "system-file-manager", timeLength: 800 }])
            createWindow()
            openSearch("abc")
            var items = makeResults(1, "3 days ago")
            items[0].imageDateIndex = -1
            items[0].frameLengthOfDay = 2004
            addResults(2, items)
            var timeAxis = child("tavex-ai-lumentrac_Flickable_timeAxis").parent
            while (!timeAxis.hasOwnProperty("setListViewContentXByImageInfo"))
                timeAxis = timeAxis.parent
            waitForRendering(window)

            mouseClick(cards(resultArea("textMatch"))[0])
            compare(VideoInfo.count("showPreDayAppData"), 2)
            compare(timeAxis.dayExtents().length, 4)
            // Once the new days are laid out, the strip still shows the
            // card's moment under the knob.
            waitForRendering(window)
            var days = timeAxis.dayExtents()
            var target = days[0].x + days[0].labelWidth + 2004
            compare(timeAxis.clickImageFlickableContentX, target)
            compare(timeAxis.contentX + timeAxis.indicatorX, target)
            compare(timeAxis.indicatorX, timeAxis.stripWidth / 2)
            verify(timeAxis.knobVisible)
        }

        function test_clicksOnEmptySpaceLeaveTheSearch_data() {
            return [{ tag: "empty tab below the header", cards: 0, x: 900, y: 600 },
                    { tag: "between the cards", cards: 13, x: 102 + 280, y: 200 },
                    { tag: "right of the grid", cards: 13, x: 1900, y: 300 }]
        }

        function test_clicksOnEmptySpaceLeaveTheSearch(data) {
            createWindow()
            openSearch("abc")
            addResults(2, makeResults(data.cards))
            VideoInfo.clearCalls()
            mouseClick(window, data.x, data.y)
            verify(!resultPage().visible)
            compare(VideoInfo.count("clearSearchTask"), 1)
        }

        function test_clickOnTheTitleKeepsTheSearch() {
            createWindow()
            openSearch("abc")
            mouseClick(child("tavex-ai-lumentrac_Text_searchResult"))
            verify(resultPage().visible)
        }

        function test_emptyTextHidesTheHeader() {
            createWindow()
            openSearch("abc")
            verify(child("tavex-ai-lumentrac_Text_searchResult").visible)
            searchInput().text = ""
            verify(!child("tavex-ai-lumentrac_Text_searchResult").visible)
            verify(!child("textMatchUnderline").visible)
            compare(VideoInfo.count("clearSearchTaskAndResult"), 1)
        }

        function test_cardTextsArePlain() {
            createWindow()
            openSearch("abc")
            addResults(2, [{ source: "videoImageProvider/r", name: "<b>Shell</b>", day: "today" }])
            var card = cards(resultArea("textMatch"))[0]
            var name = findChild(card, "tavex-ai-lumentrac_Text_appName")
            compare(name.textFormat, Text.PlainText)
            compare(name.text, "<b>Shell</b>")
            compare(findChild(card, "tavex-ai-lumentrac_Text_date").textFormat, Text.PlainText)
        }

        function assertInside(item) {
            var r = item.mapToItem(window, 0, 0, item.width, item.height)
            verify(r.x >= -0.5 && r.y >= -0.5, item.objectName + " starts outside: " + r.x + "," + r.y)
            verify(r.x + r.width <= window.width + 1 && r.y + r.height <= window.height + 1,
                   item.objectName + " ends outside: " + (r.x + r.width) + "," + (r.y + r.height))
        }

        function test_pageFitsTheWindow_data() {
            return [{ tag: "1920x1034", w: 1920, h: 1034 }, { tag: "1280x720", w: 1280, h: 720 }]
        }

        function test_pageFitsTheWindow(data) {
            createWindow(data.w, data.h)
            openSearch("abc")
            addResults(2, makeResults(30))
            var scroller = resultArea("textMatch")
            assertInside(scroller)
            assertInside(child("tavex-ai-lumentrac_Text_imageMatchResult"))
            var all = cards(scroller)
            compare(all.length, 30)
            // Six cards to a row, the sixth still inside the scroller.
            compare(all[5].y, all[0].y)
            verify(all[6].y > all[0].y)
            var r = all[5].mapToItem(scroller, 0, 0, all[5].width, all[5].height)
            verify(r.x + r.width <= scroller.width - findChild(scroller, "tavex-ai-lumentrac_ScrollBar_searchResult").width + 1, "sixth card under the scroll bar")
            VideoInfo.reset()
            VideoInfo.textSearchResultIsEmpty()
            assertInside(child("noResultTip"))
        }
    }
}
