import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// One row of the settings: a label at the left and its control 192 w in.
// The label keeps the style's font at every window size, so a label wider
// than its 124 w moves the control right by as much.
Rectangle {
    id: row

    property real w: 1
    property real h: 1
    property alias label: labelText.text
    property alias labelRole: labelText.role
    default property alias control: controlArea.data

    anchors.horizontalCenter: parent.horizontalCenter
    width: 752 * w
    height: 56 * h
    radius: 8 * w
    color: StylePrivater.StyleHelper.windowcolorrole

    DialogText {
        id: labelText
        x: 16 * row.w
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(124 * row.w, implicitWidth)
        elide: Text.ElideRight
    }

    Item {
        id: controlArea
        x: labelText.x + labelText.width + 52 * row.w
        width: parent.width - x
        height: parent.height
    }
}
