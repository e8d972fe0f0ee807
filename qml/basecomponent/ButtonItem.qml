import QtQuick 2.15
import QtQuick.Controls 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// The tool button of the interface: a square of `buttonWidth` with a theme
// icon, the desktop style's look for `buttonType`, and a tool tip that
// shows one second after the pointer enters and goes after five seconds or
// when the pointer leaves.
Button {
    id: control

    property string iconName
    property string toolTipText
    property string buttonType: "MinButton"
    property real buttonWidth: 32
    property real iconWidth: 16

    width: buttonWidth
    height: buttonWidth
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    StylePrivater.StyleHelper.buttonType: buttonType

    ToolTip.text: toolTipText
    ToolTip.delay: 1000
    ToolTip.timeout: 5000
    ToolTip.visible: hovered && toolTipText !== ""

    contentItem: Item {
        AppProgramIcon {
            anchors.centerIn: parent
            width: control.iconWidth
            height: control.iconWidth
            source: control.iconName
        }
    }

    background: Rectangle {
        readonly property color ink: StylePrivater.StyleHelper.textcolorrole
        radius: control.buttonType === "BlueButton" ? 8 : 6
        color: {
            if (control.buttonType === "BlueButton") {
                var accent = StylePrivater.StyleHelper.highlightcolorrole
                return control.pressed ? Qt.darker(accent, 1.15) : control.hovered ? Qt.lighter(accent, 1.1) : accent
            }
            if (control.buttonType === "CloseButton" && (control.hovered || control.pressed))
                return control.pressed ? "#C8353B" : "#E5484D"
            if (control.pressed)
                return Qt.rgba(ink.r, ink.g, ink.b, 0.16)
            if (control.hovered)
                return Qt.rgba(ink.r, ink.g, ink.b, 0.08)
            return "transparent"
        }
    }
}
