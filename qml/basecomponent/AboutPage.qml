import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// The product's name, version and support contact.
DialogWindow {
    id: about

    // Where users get help is configured by whoever ships the program.
    property string supportContact: ""
    property string version: ""

    panelColor: StylePrivater.StyleHelper.windowcolorrole
    width: 176 * w + texts.width
    height: 124 * h + logo.height + texts.height

    // The version comes from the package database; the query is cached.
    onVisibleChanged: {
        if (visible)
            version = VideoInfo.getLumentracVersion()
    }

    Image {
        id: logo
        anchors.horizontalCenter: parent.horizontalCenter
        y: 60 * about.h
        width: 96 * about.h
        height: width
        sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
        source: "qrc:/image/backgroundlogo.svg"
    }

    Column {
        id: texts
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: logo.bottom
        anchors.topMargin: 24 * about.h
        spacing: 16 * about.h

        DialogText {
            anchors.horizontalCenter: parent.horizontalCenter
            role: "lumentrac"
            text: qsTr("Lumentrac")
            font.pointSize: StylePrivater.StyleHelper.font.pointSize + 2
        }

        DialogText {
            anchors.horizontalCenter: parent.horizontalCenter
            role: "version"
            opacity: 0.7
            text: qsTr("Version:") + about.version
        }

        DialogText {
            anchors.horizontalCenter: parent.horizontalCenter
            role: "support"
            opacity: 0.7
            text: qsTr("Service & Support:") + about.supportContact
        }
    }
}
