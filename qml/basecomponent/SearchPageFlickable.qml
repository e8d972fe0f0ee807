import QtQuick 2.15
import QtQuick.Controls 2.15

// The result area of one tab: a scroller four card rows high around the
// tab's grid. It pages in when it is shown short of a full first load and
// whenever it is scrolled to its end.
Flickable {
    id: flickable

    property Item resultPage
    property int imageType: 2
    property alias model: grid.model
    readonly property alias count: grid.count
    readonly property real w: resultPage.w
    readonly property real h: resultPage.h

    objectName: "tavex-ai-lumentrac_Flickable_searchResult"
    Accessible.name: "tavex-ai-lumentrac_Flickable_searchResult"
    x: 102 * w
    y: resultPage.resultAreaY
    width: resultPage.width - 102 * w
    height: 4 * 214 * h
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: width
    contentHeight: grid.height

    ScrollBar.vertical: ScrollBar {
        objectName: "tavex-ai-lumentrac_ScrollBar_searchResult"
        Accessible.name: objectName
    }

    function pageIn() {
        resultPage.continueSearch(imageType)
    }

    onVisibleChanged: {
        if (visible && grid.count < 30)
            pageIn()
    }

    // Only a scroll that reaches the end pages in: an emptied grid also sits
    // "at its end", and paging then would stop the search that just began.
    onAtYEndChanged: {
        if (visible && atYEnd && grid.count > 0 && contentHeight > height)
            pageIn()
    }

    // Clicks between and below the cards leave the search.
    MouseArea {
        width: flickable.width
        height: Math.max(flickable.height, grid.height)
        onClicked: flickable.resultPage.leaveSearch()
    }

    SearchPageGridView {
        id: grid
        width: flickable.width
        w: flickable.w
        h: flickable.h
        appIconWidth: flickable.resultPage.appRoot.appIconWidth
        onResultClicked: flickable.resultPage.openResult(flickable.imageType, item)
    }
}
