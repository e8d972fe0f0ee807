import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// A dialog of the tip form: an icon with a title beside it, the body below
// the title, and the buttons at the bottom right. It is as high as these
// and `marginHeight`, 110 h unless the dialog states another.
DialogWindow {
    id: tip

    property string iconSource: "qrc:/image/tips.svg"
    // A theme icon, drawn instead of the picture when set.
    property string iconName
    property string iconRole
    property alias title: titleText.text
    property alias titleRole: titleText.role
    property alias titleBold: titleText.font.bold
    property real titleWidth: 382 * w
    property real buttonSpacing: 16 * w
    default property alias body: bodyColumn.data
    property alias buttons: buttonRow.data
    property real marginHeight: 110 * h

    height: marginHeight + titleRow.height + bodyColumn.height + buttonRow.height

    Row {
        id: titleRow
        objectName: "tipTitleRow"
        x: 24 * tip.w
        y: 48 * tip.h
        spacing: 8 * tip.w

        Image {
            objectName: tip.iconRole === "" ? "" : "tavex-ai-lumentrac_Image_" + tip.iconRole
            Accessible.name: objectName
            visible: tip.iconName === ""
            width: 24 * tip.w
            height: width
            sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
            source: visible ? tip.iconSource : ""
        }

        StylePrivater.QoIcon {
            visible: tip.iconName !== ""
            width: 24 * tip.w
            height: width
            iconName: tip.iconName
        }

        DialogText {
            id: titleText
            width: Math.min(implicitWidth, tip.titleWidth)
            wrapMode: Text.Wrap
        }
    }

    Column {
        id: bodyColumn
        objectName: "tipBody"
        x: 56 * tip.w
        anchors.top: titleRow.bottom
        anchors.topMargin: 8 * tip.h
        spacing: 8 * tip.h
    }

    Row {
        id: buttonRow
        objectName: "tipButtons"
        anchors.right: parent.right
        anchors.rightMargin: 24 * tip.w
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24 * tip.h
        spacing: tip.buttonSpacing
    }
}
