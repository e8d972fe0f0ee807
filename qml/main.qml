import QtQuick 2.15
import QtQuick.Window 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater
import "basecomponent"

// The window's document: the state every page shares, the reactions to the
// tray and to VideoInfo, and the pages stacked from the background up.
// Every size is designed for a 1920 x 1034 window and scaled by the two
// factors; Qt already scales for the screen's pixel ratio, so the factors
// leave it out.
Item {
    id: root

    width: 1920
    height: 1034

    property real widthScaleFactor: width / 1920
    property real heightScaleFactor: height / 1034
    property int screenWidth: Screen.width
    property int screenHeight: Screen.height
    readonly property real screenScale: 1
    property int ocrImageType: 1
    property string ocrImageId: ""
    property bool ocrResultReturned: false
    property bool searchBoxUsable: true
    property bool aboutPageVisible: false
    property bool closeBtnPopUpVisible: false
    property bool settingsPageVisible: false
    property bool timeChangeTipVisible: false
    property bool subsystemUnavailableWindowVisible: !VideoInfo.isSubsystemAvailable()
    property real appIconWidth: 24 * widthScaleFactor

    property int themeType: VideoInfo.getThemeType()
    property bool startScreenVisible: startBtnVisible()

    function startBtnVisible() {
        return VideoInfo.startBtnVisible()
    }

    function showCloseBtnPopUp() {
        if (CustomTitleBar.windowVisible())
            closeBtnPopUpVisible = true
    }

    function showTimeChangeTip() {
        timeChangeTipVisible = true
    }

    // The timeline page and the title bar give way to the search together.
    property bool videoPreviewPageShown: true

    function hideVideoPreviewPage() {
        videoPreviewPageShown = false
    }

    function showVideoPreviewPage() {
        videoPreviewPageShown = true
    }

    // The start screen gives way to the timeline for the rest of the run.
    function leaveStartScreen() {
        startScreenVisible = false
        showVideoPreviewPage()
    }

    function startFromStartScreen() {
        leaveStartScreen()
        VideoInfo.startMemory()
        // The clock check runs inside startMemory(); when it found the
        // clock behind the history, the tip is open and must stay in view.
        if (!timeChangeTipVisible)
            CustomTitleBar.minimizeTheWindow()
    }

    Connections {
        target: trayIcon
        function onStartMemory() {
            root.leaveStartScreen()
            CustomTitleBar.minimizeTheWindow()
        }
        function onQuitMemory() {
            root.showCloseBtnPopUp()
        }
        function onOpenSettings() {
            root.settingsPageVisible = true
        }
    }

    Connections {
        target: VideoInfo
        function onScreenshotOCRTextDataReady() {
            root.ocrResultReturned = true
        }
        function onDayAppModelChanged() {
            videoPreviewPage.timeAxis.updateContentXAndIndicator()
        }
        function onTextSearchResultIsEmpty() {
            searchResultPage.textSearchNoResultTipVisible = true
        }
        function onImageSearchResultIsEmpty() {
            searchResultPage.imageSearchNoResultTipVisible = true
        }
        function onQuitLumentrac() {
            root.showCloseBtnPopUp()
        }
        function onThemeChanged() {
            root.themeType = VideoInfo.getThemeType()
        }
        function onBackInTimeDetected() {
            root.showTimeChangeTip()
        }
    }

    // Clicks on empty space land here, so the pointer keeps the desktop's look.
    MouseArea {
        anchors.fill: parent
    }

    Background {
        id: background
        objectName: "background"
        anchors.fill: parent
        themeType: root.themeType
    }

    TitleBar {
        id: titleBar
        visible: root.videoPreviewPageShown
        width: parent.width
        appRoot: root
    }

    Item {
        id: startScreen
        objectName: "startScreen"
        visible: root.startScreenVisible
        width: 560 * root.widthScaleFactor
        height: 560 * root.heightScaleFactor
        anchors.centerIn: parent

        Column {
            y: 128 * root.heightScaleFactor
            width: parent.width
            spacing: 60 * root.heightScaleFactor

            Column {
                width: parent.width
                spacing: 16 * root.heightScaleFactor

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 96 * root.heightScaleFactor
                    height: width
                    sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
                    source: "qrc:/image/backgroundlogo.svg"
                }
                Text {
                    objectName: "tavex-ai-lumentrac_Text_lumentrac"
                    Accessible.name: objectName
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Lumentrac")
                    color: StylePrivater.StyleHelper.textcolorrole
                    font.family: StylePrivater.StyleHelper.font.family
                    font.pointSize: StylePrivater.StyleHelper.font.pointSize + 6
                }
                Repeater {
                    model: [qsTr("Lumentrac, allowing you to bid farewell to the pain of searching and experience memories like photos"),
                            qsTr(" Quickly retrieve everything from your computer!")]
                    Text {
                        objectName: "tavex-ai-lumentrac_Text_default"
                        Accessible.name: objectName
                        anchors.horizontalCenter: parent.horizontalCenter
                        opacity: 0.55
                        text: modelData
                        color: StylePrivater.StyleHelper.textcolorrole
                        font.family: StylePrivater.StyleHelper.font.family
                        font.pointSize: StylePrivater.StyleHelper.font.pointSize
                    }
                }
            }

            StartMemoryBtn {
                id: startButton
                anchors.horizontalCenter: parent.horizontalCenter
                widthScale: root.widthScaleFactor
                heightScale: root.heightScaleFactor
                onClicked: root.startFromStartScreen()
            }
        }
    }

    SearchBackground {
        id: searchBackground
        objectName: "searchBackground"
        anchors.fill: parent
        visible: false
        themeType: root.themeType
        onClicked: {
            searchBox.textInputState = "normal"
            VideoInfo.clearSearchTask()
        }
    }

    SearchBox {
        id: searchBox
        appRoot: root
        resultPage: searchResultPage
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4 * root.heightScaleFactor
        onEditingStarted: {
            root.hideVideoPreviewPage()
            searchBackground.visible = true
            searchResultPage.visible = true
        }
        onEditingEnded: {
            root.showVideoPreviewPage()
            searchBackground.visible = false
            searchResultPage.visible = false
        }
    }

    VideoPreviewPage {
        id: videoPreviewPage
        appRoot: root
        visible: !root.startScreenVisible && root.videoPreviewPageShown
        width: parent.width
        height: parent.height - 60 * root.heightScaleFactor
        y: 50 * root.heightScaleFactor
    }

    SearchResultPage {
        id: searchResultPage
        visible: false
        appRoot: root
        searchBox: searchBox
        timeAxis: videoPreviewPage.timeAxis
    }

    AppInfoPage {
        id: appInfoPage
        anchors.fill: parent
        appRoot: root
        timeAxis: videoPreviewPage.timeAxis
    }

    Component.onCompleted: {
        console.debug("scale", widthScaleFactor, heightScaleFactor, screenWidth, screenHeight, screenScale)
    }
}
