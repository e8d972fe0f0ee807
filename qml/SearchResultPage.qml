import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater
import "basecomponent"

// The search results over the search overlay: the tabs "Text Matching" and
// "Image Matching", each a grid of result cards that pages in as it is
// scrolled. The searches run in VideoInfo; the page starts the paging and
// opens a clicked result on the timeline.
Item {
    id: searchResultPage

    property Item appRoot
    property Item searchBox
    readonly property alias textResultArea: textResultArea
    readonly property alias imageResultArea: imageResultArea
    property Item timeAxis

    property bool textSearchNoResultTipVisible: false
    property bool imageSearchNoResultTipVisible: false

    readonly property string searchText: searchBox ? searchBox.text : ""
    readonly property bool resultTextVisible: searchText !== ""
    // The page lies on the overlay, which spans the window: its own design
    // factors, from the window's size.
    readonly property real widthScaleFactor: parent ? parent.width / 1920 : 1
    readonly property real heightScaleFactor: parent ? parent.height / 1034 : 1
    readonly property real w: widthScaleFactor
    readonly property real h: heightScaleFactor
    readonly property bool textTabActive: state === "textMatch"
    readonly property real resultAreaY: header.height + 44 * h
    readonly property SearchPageFlickable activeResultArea: textTabActive ? textResultArea : imageResultArea

    objectName: "searchResultPage"
    width: parent ? parent.width : 1920
    height: 952 * h
    y: 80 * h
    clip: true

    state: "textMatch"
    states: [
        State { name: "textMatch" },
        State { name: "imageMatch" }
    ]

    function leaveSearch() {
        searchBox.textInputState = "normal"
        VideoInfo.clearSearchTask()
    }

    // `type` is the recognition image type of the tab: 2 text, 3 image.
    function openResult(type, item) {
        var source = item.videoPreviewImageSource
        var icon = item.previewAppIcon
        var name = item.previewAppName
        leaveSearch()
        // The pin decodes the full frame behind the card, which the large
        // image and region recognition read from then on, past later
        // searches too, and re-reads the day's row, which loading older days
        // has moved since the card arrived. So it comes before the large
        // image asks for the source.
        VideoInfo.pinSearchResultImage(type, source)
        timeAxis.showImgInfoPageImgSource = "image://" + source
        timeAxis.setListViewContentXByImageInfo(item.imageDateIndex, item.frameLengthOfDay)
        timeAxis.setBigPreviewItemIconAndAppName(icon, name)
        appRoot.ocrImageType = type
        appRoot.ocrImageId = source
    }

    function continueSearch(type) {
        // Without a text there is no stored list to page in, and no search
        // to stop.
        if (searchText === "")
            return
        VideoInfo.clearSearchTask()
        if (type === 2)
            VideoInfo.continueShowTextSearchResult(searchText)
        else
            VideoInfo.continueShowImageSearchResult(searchText)
    }

    // Any click on the page that no element takes leaves the search.
    MouseArea {
        anchors.fill: parent
        onClicked: searchResultPage.leaveSearch()
    }

    Row {
        id: header
        x: 102 * searchResultPage.w
        visible: searchResultPage.resultTextVisible
        spacing: 16 * searchResultPage.w

        Text {
            objectName: "tavex-ai-lumentrac_Text_searchResult"
            Accessible.name: objectName
            text: qsTr("Search Result:")
            color: StylePrivater.StyleHelper.basecolorrole
            font.family: StylePrivater.StyleHelper.font.family
            font.pointSize: StylePrivater.StyleHelper.font.pointSize
            font.bold: true
            // Takes the click, so it does not leave the search.
            MouseArea {
                anchors.fill: parent
            }
        }

        Repeater {
            model: [{ name: "tavex-ai-lumentrac_Text_textMatchResult", label: qsTr("Text Matching"),
                      tab: "textMatch" },
                    { name: "tavex-ai-lumentrac_Text_imageMatchResult", label: qsTr("Image Matching"),
                      tab: "imageMatch" }]

            Text {
                readonly property bool active: searchResultPage.state === modelData.tab
                objectName: modelData.name
                Accessible.name: objectName
                text: modelData.label
                color: StylePrivater.StyleHelper.basecolorrole
                font.family: StylePrivater.StyleHelper.font.family
                font.pointSize: StylePrivater.StyleHelper.font.pointSize
                font.bold: active

                Rectangle {
                    objectName: modelData.tab + "Underline"
                    anchors.top: parent.bottom
                    width: parent.width
                    height: 2 * searchResultPage.h
                    visible: parent.active && searchResultPage.resultTextVisible
                    color: StylePrivater.StyleHelper.basecolorrole
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: searchResultPage.state = modelData.tab
                }
            }
        }
    }

    // Below the header, an empty tab leaves the search on any click.
    MouseArea {
        objectName: "emptyResultArea"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: searchResultPage.activeResultArea.count === 0
        onClicked: searchResultPage.leaveSearch()
    }

    SearchPageFlickable {
        id: textResultArea
        resultPage: searchResultPage
        imageType: 2
        model: VideoInfo.textMatchResultModel
        visible: searchResultPage.textTabActive
    }

    SearchPageFlickable {
        id: imageResultArea
        resultPage: searchResultPage
        imageType: 3
        model: VideoInfo.imageMatchResultModel
        visible: !searchResultPage.textTabActive
    }

    Column {
        objectName: "noResultTip"
        anchors.centerIn: parent
        spacing: 8 * searchResultPage.w
        visible: searchResultPage.activeResultArea.count === 0
                 && (searchResultPage.textTabActive ? searchResultPage.textSearchNoResultTipVisible
                                                    : searchResultPage.imageSearchNoResultTipVisible)

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 128 * searchResultPage.w
            height: width
            sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
            source: "qrc:/image/nosearchresult.png"
        }

        Text {
            objectName: "tavex-ai-lumentrac_Text_noResult"
            Accessible.name: objectName
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("We couldn't find the results you were looking for")
            color: StylePrivater.StyleHelper.basecolorrole
            font.family: StylePrivater.StyleHelper.font.family
            font.pointSize: StylePrivater.StyleHelper.font.pointSize
        }
    }
}
