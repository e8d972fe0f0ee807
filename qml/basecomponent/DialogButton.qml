import QtQuick 2.15
import QtQuick.Controls 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// A plain style button of the dialogs, named by its role, drawn in the
// desktop style's colours so it follows the dark and light themes.
Button {
    id: control

    property string role

    objectName: "tavex-ai-lumentrac_Button_" + role
    Accessible.name: objectName
    font.family: StylePrivater.StyleHelper.font.family
    font.pointSize: StylePrivater.StyleHelper.font.pointSize

    contentItem: Text {
        text: control.text
        font: control.font
        color: StylePrivater.StyleHelper.textcolorrole
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        radius: 8
        color: control.down ? StylePrivater.StyleHelper.midcolorrole
             : control.hovered ? StylePrivater.StyleHelper.midlightcolorrole
             : StylePrivater.StyleHelper.buttoncolorrole
    }
}
