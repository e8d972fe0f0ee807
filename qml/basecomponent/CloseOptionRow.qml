import QtQuick 2.15

// The two close-window choices, "Minimize to tray" and "Exit program", as
// radio buttons of which exactly one is checked.
Row {
    id: row

    property real w: 1
    property real fontScale: 1
    property real minimizeTextWidth: 200
    property real exitTextWidth: 90

    signal chosen(bool minimize)

    function show(choice) {
        minimizeButton.checked = choice
        exitButton.checked = !choice
    }

    CustomRadioButton {
        id: minimizeButton
        objectName: "minimizeRadioButton"
        Accessible.name: "tavex-ai-lumentrac_RadioButton_customRadioButton"
        w: row.w
        fontScale: row.fontScale
        text: qsTr("Minimize to tray")
        maxTextWidth: row.minimizeTextWidth
        anchors.verticalCenter: parent.verticalCenter
        onClicked: {
            row.show(true)
            row.chosen(true)
        }
    }

    CustomRadioButton {
        id: exitButton
        objectName: "exitRadioButton"
        Accessible.name: "tavex-ai-lumentrac_RadioButton_customRadioButton"
        w: row.w
        fontScale: row.fontScale
        text: qsTr("Exit program")
        maxTextWidth: row.exitTextWidth
        anchors.verticalCenter: parent.verticalCenter
        onClicked: {
            row.show(false)
            row.chosen(false)
        }
    }
}
