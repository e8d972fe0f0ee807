import QtQuick 2.15
import QtQuick.Controls 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// A radio button whose label is elided at `maxTextWidth`; an elided label
// shows its whole text in a tool tip that follows the pointer.
RadioButton {
    id: control

    property real maxTextWidth: 200
    readonly property real naturalTextWidth: label.implicitWidth
    property real w: 1

    objectName: "tavex-ai-lumentrac_RadioButton_customRadioButton"
    Accessible.name: objectName
    // The owner decides which button is checked.
    autoExclusive: false
    padding: 0
    spacing: 8 * w

    indicator: Rectangle {
        x: control.leftPadding
        y: (control.height - height) / 2
        width: 16 * control.w
        height: width
        radius: width / 2
        border.color: control.checked ? "#3790FA" : "#BAC1C9"
        color: control.checked ? StylePrivater.StyleHelper.highlightcolorrole : "transparent"

        Rectangle {
            visible: control.checked
            anchors.centerIn: parent
            width: parent.width / 2
            height: width
            radius: width / 2
            color: "#FFFFFF"
        }
    }

    contentItem: Item {
        implicitWidth: control.indicator.width + control.spacing + label.width
        implicitHeight: Math.max(label.implicitHeight, control.indicator.height)

        Text {
            id: label
            objectName: "tavex-ai-lumentrac_Text_radioButton"
            Accessible.name: objectName
            x: control.indicator.width + control.spacing
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, control.maxTextWidth)
            elide: Text.ElideRight
            text: control.text
            color: StylePrivater.StyleHelper.textcolorrole
            font.family: StylePrivater.StyleHelper.font.family
            font.pointSize: StylePrivater.StyleHelper.font.pointSize

            MouseArea {
                id: labelHover
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }

            ToolTip {
                objectName: "radioButtonToolTip"
                visible: labelHover.containsMouse && label.truncated
                delay: 500
                x: labelHover.mouseX
                y: labelHover.mouseY + 35
                text: control.text
            }
        }
    }
}
