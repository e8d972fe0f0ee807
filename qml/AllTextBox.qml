import QtQuick 2.15
import "basecomponent"
import "regionselection.js" as Region

// The recognised lines over the recognised rectangle: one framed box per
// line, a highlight for the selected part, selection with the mouse,
// select-all and copy (context menu, Ctrl+A, Ctrl+C).
FocusScope {
    id: textLayer

    property Item imagePage
    readonly property real w: imagePage.appRoot.widthScaleFactor
    property int doubleClickX: -1
    property int doubleClickY: -1
    property bool doubleClick: false
    // The line boxes in this layer's coordinates, for the reading order.
    property var lineBoxes: []

    readonly property var pressPoint: ({ x: imagePage.selectStartX, y: imagePage.selectStartY })
    readonly property var currentPoint: ({ x: imagePage.curMouseX, y: imagePage.curMouseY })
    readonly property var doubleClickPoint: doubleClick ? { x: doubleClickX, y: doubleClickY } : null
    // Worked out once here rather than in every line's binding: it looks at
    // all line boxes.
    readonly property var selectionOrder: Region.readingOrder(pressPoint, currentPoint, lineBoxes)

    function refreshLineBoxes() {
        var list = []
        for (var i = 0; i < lines.count; ++i) {
            var box = lines.itemAt(i)
            if (box)
                list.push({ x: box.x, y: box.y, width: box.width, height: box.height })
        }
        lineBoxes = list
    }

    // One entry per line, "" where nothing is stored.
    function rowTexts(array) {
        var texts = []
        for (var i = 0; i < lines.count; ++i)
            texts.push(typeof array[i] === "string" ? array[i] : "")
        return texts
    }

    function copySelection() {
        VideoInfo.setClipBoardText(rowTexts(imagePage.curSelectAllTextState ? imagePage.allStringArray
                                                                            : imagePage.stringArray))
    }

    function selectAll() {
        imagePage.curSelectAllTextState = true
    }

    function clearSelection() {
        imagePage.stringArray = []
        imagePage.curSelectAllTextState = false
    }

    focus: visible

    // The boxes follow the image's scale; the reading order must too.
    readonly property real imageScale: imagePage.imageScale
    onImageScaleChanged: Qt.callLater(refreshLineBoxes)

    Repeater {
        id: lines
        objectName: "tavex-ai-lumentrac_Repeater_imageText"
        Accessible.name: objectName
        model: VideoInfo.imageTextModel
        // The Repeater announces a removal box by box while the other
        // removed boxes still stand, their rows already gone from the model:
        // a reading order worked out then would have them read a text that
        // is no longer there. So the order is worked out once the Repeater
        // is done, and once for all the boxes of an insertion.
        onItemAdded: Qt.callLater(textLayer.refreshLineBoxes)
        onItemRemoved: Qt.callLater(textLayer.refreshLineBoxes)

        delegate: Rectangle {
            id: box

            readonly property var range: Region.highlightOrdered({ x: x, y: y, width: width, height: height },
                                                                 textLayer.selectionOrder, textLayer.doubleClickPoint,
                                                                 textLayer.imagePage.curSelectAllTextState)

            // A line of code comes with its indentation, which the box (from
            // the first glyph on) does not cover: it is copied with the
            // part of the line that starts at the box's left edge.
            readonly property string indentation: modelData.text.match(/^ */)[0]
            readonly property string writing: modelData.text.substring(indentation.length)

            // The characters under the highlight: the invisible text only
            // approximates where the recognised characters lie, so the
            // highlight is mapped onto the text's own width.
            function selectedText() {
                if (range.width <= 0)
                    return ""
                var k = lineText.contentWidth / Math.max(1, width)
                var from = lineText.positionAt(range.offset * k)
                var to = lineText.positionAt((range.offset + range.width) * k)
                return (from === 0 ? indentation : "") + writing.substring(from, to)
            }

            x: modelData.x * textLayer.imageScale
            y: modelData.y * textLayer.imageScale
            width: modelData.textWidth * textLayer.imageScale
            height: modelData.textHeight * textLayer.imageScale
            color: "transparent"

            // The frame of the line, outside its writing: a frame drawn over
            // the box's own rows would hide the glyphs' tops and feet.
            readonly property var frame: Region.frameEdges({ x: x, y: y, width: width, height: height },
                                                           textLayer.lineBoxes, 2)
            Item {
                objectName: "lineFrame"
                x: box.frame.left - box.x
                y: box.frame.top - box.y
                width: box.frame.right - box.frame.left
                height: box.frame.bottom - box.frame.top
                Rectangle { width: parent.width; height: box.frame.topEdge; color: "#3790FA" }
                Rectangle {
                    y: parent.height - height
                    width: parent.width
                    height: box.frame.bottomEdge
                    color: "#3790FA"
                }
                Rectangle { width: box.frame.sideEdge; height: parent.height; color: "#3790FA" }
                Rectangle {
                    x: parent.width - width
                    width: box.frame.sideEdge
                    height: parent.height
                    color: "#3790FA"
                }
            }

            onRangeChanged: textLayer.imagePage.stringArray[index] = selectedText()
            Component.onCompleted: textLayer.imagePage.allStringArray[index] = modelData.text

            Rectangle {
                objectName: "lineHighlight"
                x: box.range.offset
                width: box.range.width
                height: parent.height
                color: "#3790FA"
                opacity: 0.5
            }

            TextInput {
                id: lineText
                objectName: "tavex-ai-lumentrac_TextInput_imageText"
                Accessible.name: objectName
                anchors.centerIn: parent
                width: parent.width
                readOnly: true
                enabled: false
                // Unscrolled, so positions are counted from the text's start
                // even where the text is wider than its box (the font follows
                // the screen's scale, the box the image's).
                autoScroll: false
                color: "transparent"
                text: box.writing
                font.pointSize: Region.linePointSize(modelData.textHeight)
            }
        }
    }

    MouseArea {
        id: selectionArea
        objectName: "textSelectionArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.IBeamCursor

        onPressed: {
            if (mouse.button !== Qt.LeftButton)
                return
            textLayer.clearSelection()
            textLayer.imagePage.selectStartX = mouse.x
            textLayer.imagePage.selectStartY = mouse.y
            textLayer.imagePage.curMouseX = mouse.x
            textLayer.imagePage.curMouseY = mouse.y
            textLayer.doubleClickX = -1
            textLayer.doubleClickY = -1
            textLayer.doubleClick = false
        }
        onPositionChanged: {
            if (pressedButtons & Qt.LeftButton) {
                textLayer.imagePage.curMouseX = mouse.x
                textLayer.imagePage.curMouseY = mouse.y
            }
        }
        onReleased: textLayer.forceActiveFocus()
        onDoubleClicked: {
            if (mouse.button !== Qt.LeftButton)
                return
            textLayer.clearSelection()
            textLayer.doubleClickX = mouse.x
            textLayer.doubleClickY = mouse.y
            textLayer.doubleClick = true
            textLayer.forceActiveFocus()
        }
        onClicked: {
            if (mouse.button === Qt.RightButton)
                textMenu.popup(mouse.x, mouse.y)
        }
    }

    Keys.onPressed: {
        if (!textLayer.imagePage.allTextBoxVisible || event.modifiers !== Qt.ControlModifier)
            return
        if (event.key === Qt.Key_C) {
            textLayer.copySelection()
            event.accepted = true
        } else if (event.key === Qt.Key_A) {
            textLayer.selectAll()
            event.accepted = true
        }
    }

    MenuFrame {
        id: textMenu
        objectName: "tavex-ai-lumentrac_Menu_textOperations"
        accessibleName: objectName
        width: 110 * textLayer.w

        MenuEntry {
            objectName: "textMenuCopy"
            text: qsTr("Copy")
            iconName: "edit-copy-symbolic"
            widthScale: textLayer.w
            leftPadding: 4 * textLayer.w
            onPressed: textLayer.copySelection()
        }
        MenuEntry {
            objectName: "textMenuSelectAll"
            text: qsTr("SelectAll")
            iconName: "object-select-symbolic"
            widthScale: textLayer.w
            leftPadding: 4 * textLayer.w
            onPressed: textLayer.selectAll()
            onReleased: {
                textMenu.close()
                textLayer.forceActiveFocus()
            }
        }
    }
}
