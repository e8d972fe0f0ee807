import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// The accented "Start" button of the start screen.
ButtonItem {
    id: control

    property real widthScale: 1
    property real heightScale: 1

    objectName: "tavex-ai-lumentrac_Button_start"
    Accessible.name: objectName
    buttonType: "BlueButton"
    width: 60 * widthScale + icon.width + label.implicitWidth
    height: 36 * heightScale

    contentItem: Item {
        Image {
            id: icon
            x: 28 * control.widthScale
            anchors.verticalCenter: parent.verticalCenter
            width: 16 * control.widthScale
            height: width
            sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
            source: "qrc:/image/startmemoryicon.svg"
        }
        Text {
            id: label
            objectName: "tavex-ai-lumentrac_Text_start"
            Accessible.name: objectName
            anchors.left: icon.right
            anchors.leftMargin: 4 * control.widthScale
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Start")
            color: "#FFFFFF"
            font.family: StylePrivater.StyleHelper.font.family
            font.pointSize: StylePrivater.StyleHelper.font.pointSize
            font.bold: true
        }
    }
}
