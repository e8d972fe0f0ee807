import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater
import "basecomponent"
import "regionselection.js" as Region

// The large image of the chosen moment, its tool bar, and region
// recognition: a rectangle dragged over the image is recognised and its
// lines become selectable text boxes.
Item {
    id: imagePage

    property Item appRoot
    property Item timeAxis
    readonly property real w: appRoot.widthScaleFactor
    readonly property real h: appRoot.heightScaleFactor

    property string imageSource: timeAxis.showImgInfoPageImgSource
    property string appIconSource: timeAxis.bigPreviewItemIconSource
    property string appname: timeAxis.bigPreviewItemAppName

    property int captureStartX: 0
    property int captureStartY: 0
    property int captureEndX: 0
    property int captureEndY: 0
    // The dragged rectangle with its corners in order, whichever way it was drawn.
    readonly property var captureRect: Region.normalizedRect(captureStartX, captureStartY, captureEndX, captureEndY)
    readonly property int realStartX: captureRect.x1
    readonly property int realStartY: captureRect.y1
    readonly property int realEndX: captureRect.x2
    readonly property int realEndY: captureRect.y2

    property int selectStartX: 0
    property int selectStartY: 0
    property int curMouseX: 0
    property int curMouseY: 0
    property bool screenCaptureVisible: false
    property bool allTextBoxVisible: false
    property bool curSelectAllTextState: false
    property var allStringArray: []
    property var stringArray: []
    // The task of the last request, the one "Return" cancels.
    property string taskID: ""

    readonly property real imageScale: Region.fitScale(imageArea.width, imageArea.height,
                                                       bigImage.implicitWidth, bigImage.implicitHeight)
    readonly property alias imageStatus: bigImage.status

    function resetCaptureRect() {
        captureStartX = 0
        captureStartY = 0
        captureEndX = 0
        captureEndY = 0
    }

    function resetTextSelection() {
        selectStartX = 0
        selectStartY = 0
        curMouseX = 0
        curMouseY = 0
        curSelectAllTextState = false
        allStringArray = []
        stringArray = []
    }

    function startRecognition() {
        if (appRoot.ocrImageType === 1) {
            timeAxis.showImgInfoPageImgSource = "image://" + VideoPreviewItem.curShowImageSource
            appRoot.ocrImageId = VideoPreviewItem.curShowImageSource
        }
        screenCaptureVisible = true
        resetCaptureRect()
        screenCapture.selecting = true
        timeAxis.visible = false
        appRoot.searchBoxUsable = false
        timeAxis.operatingTimeAxis()
        timeAxis.saveClickImageContentX()
    }

    function leaveRecognition() {
        screenCaptureVisible = false
        allTextBoxVisible = false
        timeAxis.visible = true
        appRoot.searchBoxUsable = true
        VideoInfo.cancelRecognizeTextInImage(taskID)
    }

    // All history went away (it may happen while the recognition waits for
    // its result): nothing is left to recognise, so the request, its result
    // and the mode end and the timeline and the search box work again.
    function abortRecognition() {
        if (!screenCaptureVisible)
            return
        leaveRecognition()
        VideoInfo.clearRecognizingTextResult()
        resetCaptureRect()
    }

    function requestRecognition() {
        var rect = Region.toSourceRect(captureRect, imageScale)
        screenCapture.selecting = false
        appRoot.ocrResultReturned = false
        allTextBoxVisible = true
        resetTextSelection()
        taskID = Region.newTaskId()
        VideoInfo.recognizingTextInImage(appRoot.ocrImageType, appRoot.ocrImageId,
                                         rect.x1, rect.y1, rect.x2, rect.y2, taskID)
    }

    Connections {
        target: imagePage.appRoot
        function onOcrResultReturnedChanged() {
            if (imagePage.appRoot.ocrResultReturned)
                screenCapture.selecting = true
        }
        function onScreenWidthChanged() {
            imagePage.screenChanged()
        }
        function onScreenHeightChanged() {
            imagePage.screenChanged()
        }
    }

    function screenChanged() {
        VideoInfo.clearRecognizingTextResult()
        resetCaptureRect()
    }

    Connections {
        target: imagePage.timeAxis
        function onIsDeleteAllDataChanged() {
            if (imagePage.timeAxis.isDeleteAllData)
                imagePage.abortRecognition()
        }
        function onHasContentChanged() {
            if (!imagePage.timeAxis.hasContent)
                imagePage.abortRecognition()
        }
    }

    Item {
        id: imageArea
        width: 0.8 * parent.width
        height: parent.height - 30 * imagePage.h - 40 * imagePage.h - 20 * imagePage.h
        y: 30 * imagePage.h
        anchors.horizontalCenter: parent.horizontalCenter

        Image {
            id: bigImage
            objectName: "largeImage"
            anchors.centerIn: parent
            width: Math.round(implicitWidth * imagePage.imageScale)
            height: Math.round(implicitHeight * imagePage.imageScale)
            cache: false
            smooth: true
            mipmap: true
            source: imagePage.imageSource === "image://" ? "" : imagePage.imageSource
        }

        ScreenCapture {
            id: screenCapture
            imagePage: imagePage
            x: bigImage.x
            y: bigImage.y
            width: bigImage.width + 1
            height: bigImage.height
            visible: imagePage.screenCaptureVisible
        }

        AllTextBox {
            id: allTextBox
            imagePage: imagePage
            x: screenCapture.x + imagePage.realStartX
            y: screenCapture.y + imagePage.realStartY
            width: imagePage.realEndX - imagePage.realStartX
            height: imagePage.realEndY - imagePage.realStartY
            visible: imagePage.screenCaptureVisible && imagePage.allTextBoxVisible
        }
    }

    Rectangle {
        id: toolBar
        objectName: "largeImageToolBar"
        anchors.top: imageArea.bottom
        anchors.topMargin: 20 * imagePage.h
        anchors.horizontalCenter: parent.horizontalCenter
        visible: bigImage.status === Image.Ready && !imagePage.screenCaptureVisible
        height: 40 * imagePage.h
        width: toolRow.width + 10 * imagePage.w + 4 * imagePage.w
        radius: 8 * imagePage.w
        color: StylePrivater.StyleHelper.basecolorrole

        Row {
            id: toolRow
            x: 10 * imagePage.w
            height: parent.height

            AppProgramIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: imagePage.appRoot.appIconWidth
                height: width
                source: imagePage.appIconSource
            }
            Item { width: 8 * imagePage.w; height: 1 }
            Text {
                objectName: "tavex-ai-lumentrac_Text_appName"
                Accessible.name: objectName
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: imagePage.appname
                color: StylePrivater.StyleHelper.windowtextcolorrole
                font.family: StylePrivater.StyleHelper.font.family
                font.pointSize: StylePrivater.StyleHelper.font.pointSize
            }
            Item { width: 10 * imagePage.w; height: 1 }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: 16 * imagePage.h
                color: StylePrivater.StyleHelper.buttoncolorrole
            }
            Item { width: 4 * imagePage.w; height: 1 }
            ButtonItem {
                objectName: "tavex-ai-lumentrac_Button_startScreenshot"
                Accessible.name: objectName
                anchors.verticalCenter: parent.verticalCenter
                buttonWidth: 32 * imagePage.w
                iconWidth: 16 * imagePage.w
                iconName: "screenshot-app-symbolic"
                toolTipText: qsTr("Region Recognition")
                onClicked: imagePage.startRecognition()
            }
        }
    }

    Rectangle {
        id: returnButton
        objectName: "returnButton"
        anchors.top: imageArea.bottom
        anchors.topMargin: 16 * imagePage.h
        anchors.horizontalCenter: parent.horizontalCenter
        visible: imagePage.screenCaptureVisible
        height: 40 * imagePage.h
        width: 12 * imagePage.w + returnIcon.width + 8 * imagePage.w + returnText.implicitWidth + 14 * imagePage.w
        radius: 8 * imagePage.w
        color: returnArea.pressed ? StylePrivater.StyleHelper.midcolorrole
             : returnArea.containsMouse ? StylePrivater.StyleHelper.midlightcolorrole
             : StylePrivater.StyleHelper.basecolorrole

        AppProgramIcon {
            id: returnIcon
            x: 12 * imagePage.w
            anchors.verticalCenter: parent.verticalCenter
            width: 16 * imagePage.w
            height: width
            source: "vemo-start-symbolic"
        }
        Text {
            id: returnText
            objectName: "tavex-ai-lumentrac_Text_returnBtn"
            Accessible.name: objectName
            anchors.left: returnIcon.right
            anchors.leftMargin: 8 * imagePage.w
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Return")
            color: StylePrivater.StyleHelper.textcolorrole
            font.family: StylePrivater.StyleHelper.font.family
            font.pointSize: StylePrivater.StyleHelper.font.pointSize
        }
        MouseArea {
            id: returnArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: imagePage.leaveRecognition()
        }
    }
}
