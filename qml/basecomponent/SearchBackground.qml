import QtQuick 2.15

// The veil over the window while the search is open; a click on it leaves
// the search.
Rectangle {
    id: overlay

    property int themeType: 2

    signal clicked()

    opacity: 0.45
    color: themeType === 1 ? "#FFFFFF" : "#262626"

    MouseArea {
        anchors.fill: parent
        onClicked: overlay.clicked()
    }
}
