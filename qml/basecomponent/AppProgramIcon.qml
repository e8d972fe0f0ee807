import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// An application or tool icon: a "file://" URL is drawn as a picture, any
// other text as a theme icon.
Item {
    id: icon

    property string source

    readonly property bool isFile: source.indexOf("file://") === 0

    Image {
        anchors.fill: parent
        visible: icon.isFile
        source: icon.isFile ? icon.source : ""
        sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    StylePrivater.QoIcon {
        anchors.fill: parent
        visible: !icon.isFile
        iconName: icon.isFile ? "" : icon.source
    }
}
