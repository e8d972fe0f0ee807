import QtQuick 2.15

// The two close-window choices, "Minimize to tray" and "Exit program", as
// radio buttons of which exactly one is checked. The widths are the room
// the layout gives each label; the style's font is not scaled with the
// window, so a label wider than its room widens the row instead of losing
// its end.
Row {
    id: row

    property real w: 1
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
        text: qsTr("Minimize to tray")
        maxTextWidth: Math.max(row.minimizeTextWidth, naturalTextWidth)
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
        text: qsTr("Exit program")
        maxTextWidth: Math.max(row.exitTextWidth, naturalTextWidth)
        anchors.verticalCenter: parent.verticalCenter
        onClicked: {
            row.show(false)
            row.chosen(false)
        }
    }
}
