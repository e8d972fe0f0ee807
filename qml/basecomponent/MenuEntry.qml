import QtQuick 2.15
import QtQuick.Controls 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// An entry of a MenuFrame: an optional 16 w theme icon and the text.
MenuItem {
    id: entry

    property string iconName
    property real widthScale: 1

    contentItem: Row {
        spacing: 6 * entry.widthScale
        AppProgramIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.iconName !== ""
            width: 16 * entry.widthScale
            height: width
            source: entry.iconName
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            color: StylePrivater.StyleHelper.textcolorrole
            font.family: StylePrivater.StyleHelper.font.family
            font.pointSize: StylePrivater.StyleHelper.font.pointSize
        }
    }

    background: Rectangle {
        color: entry.highlighted || entry.hovered ? StylePrivater.StyleHelper.midlightcolorrole : "transparent"
        radius: 4 * entry.widthScale
    }
}
