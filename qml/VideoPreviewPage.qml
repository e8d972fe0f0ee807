import QtQuick 2.15
import "basecomponent"
import "timeaxis.js" as Geometry

// The timeline page: the strip with its page buttons, the large image of
// the chosen moment below it and the hover card over both.
Item {
    id: videoPreviewPage

    property Item appRoot
    readonly property alias timeAxis: timeAxis
    readonly property alias imagePage: showImageInfoPage
    readonly property real w: appRoot.widthScaleFactor
    readonly property real h: appRoot.heightScaleFactor

    TimeAxis {
        id: timeAxis
        appRoot: videoPreviewPage.appRoot
        y: 10 * videoPreviewPage.h
        width: parent.width
        height: 64 * videoPreviewPage.h
    }

    TurnPageButton {
        objectName: "lastPageButton"
        x: 4 * videoPreviewPage.w
        anchors.verticalCenter: timeAxis.verticalCenter
        widthScale: videoPreviewPage.w
        visible: timeAxis.hasContent && timeAxis.visible
        opacity: Geometry.previousPageEnabled(timeAxis.contentX) ? 1 : 0.3
        iconName: "vemo-start-symbolic"
        toolTipText: qsTr("Last Page")
        onClicked: timeAxis.previousPage()
    }

    TurnPageButton {
        objectName: "nextPageButton"
        anchors.right: parent.right
        anchors.rightMargin: 4 * videoPreviewPage.w
        anchors.verticalCenter: timeAxis.verticalCenter
        widthScale: videoPreviewPage.w
        visible: timeAxis.hasContent && timeAxis.visible
        opacity: Geometry.nextPageEnabled(timeAxis.contentX, timeAxis.contentWidth, timeAxis.stripWidth) ? 1 : 0.3
        iconName: "vemo-end-symbolic"
        toolTipText: qsTr("Next Page")
        onClicked: timeAxis.nextPage()
    }

    ShowImageInfoPage {
        id: showImageInfoPage
        appRoot: videoPreviewPage.appRoot
        timeAxis: timeAxis
        anchors.top: timeAxis.bottom
        width: parent.width
        height: parent.height - 74 * videoPreviewPage.h
        visible: timeAxis.hasContent
    }

    PreviewImage {
        id: previewImage
        objectName: "previewCard"
        appRoot: videoPreviewPage.appRoot
        anchors.top: timeAxis.bottom
        visible: timeAxis.previewImgVisible
        x: Geometry.hoverCardX(timeAxis.globalMouseX, width, videoPreviewPage.width)
    }
}
