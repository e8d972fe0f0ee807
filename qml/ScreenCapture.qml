import QtQuick 2.15
import QtQuick.Shapes 1.15
import "regionselection.js" as Region

// The recognition mask over the large image: everything but the dragged
// rectangle is darkened (the rectangle is a second sub-path, cleared by the
// odd-even rule). While `selecting` is false a request is out and no new
// rectangle can be started.
Item {
    id: screenCapture

    property Item imagePage
    property alias selecting: captureArea.visible

    Shape {
        objectName: "tavex-ai-lumentrac_Shape_path"
        Accessible.name: objectName
        anchors.fill: parent

        ShapePath {
            objectName: "tavex-ai-lumentrac_ShapePath_path"
            strokeWidth: -1
            strokeColor: "transparent"
            fillColor: "#99000000"
            fillRule: ShapePath.OddEvenFill

            startX: 0
            startY: 0
            PathLine { x: screenCapture.width; y: 0 }
            PathLine { x: screenCapture.width; y: screenCapture.height }
            PathLine { x: 0; y: screenCapture.height }
            PathLine { x: 0; y: 0 }
            PathMove { x: screenCapture.imagePage.realStartX; y: screenCapture.imagePage.realStartY }
            PathLine { x: screenCapture.imagePage.realEndX; y: screenCapture.imagePage.realStartY }
            PathLine { x: screenCapture.imagePage.realEndX; y: screenCapture.imagePage.realEndY }
            PathLine { x: screenCapture.imagePage.realStartX; y: screenCapture.imagePage.realEndY }
            PathLine { x: screenCapture.imagePage.realStartX; y: screenCapture.imagePage.realStartY }
        }
    }

    MouseArea {
        id: captureArea
        objectName: "captureArea"
        anchors.fill: parent
        cursorShape: Qt.CrossCursor

        onPressed: {
            VideoInfo.clearRecognizingTextResult()
            screenCapture.imagePage.captureStartX = mouse.x
            screenCapture.imagePage.captureStartY = mouse.y
            screenCapture.imagePage.captureEndX = mouse.x
            screenCapture.imagePage.captureEndY = mouse.y
        }
        onPositionChanged: {
            var p = Region.clampPoint(mouse.x, mouse.y, width, height)
            screenCapture.imagePage.captureEndX = p.x
            screenCapture.imagePage.captureEndY = p.y
        }
        onReleased: {
            var page = screenCapture.imagePage
            if (Region.isEmptyDrag(page.captureStartX, page.captureStartY, page.captureEndX, page.captureEndY))
                return
            page.requestRecognition()
        }
    }
}
