import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// The settings: close-window behaviour, maximum disk space and the way to
// delete all data. Nothing is saved before "Confirm".
DialogWindow {
    id: settings

    property Item host
    property bool pendingMinimize: true

    signal deleteAllDataRequested()

    width: 800 * w
    height: 500 * h

    onVisibleChanged: {
        if (!visible)
            return
        closeOptions.show(host.curMinimizeBtnCheckedState)
        pendingMinimize = host.curMinimizeBtnCheckedState
        spaceCombo.preselect(VideoInfo.getMaxOccupiedSpace())
    }

    function confirm() {
        if (pendingMinimize !== host.curMinimizeBtnCheckedState) {
            CustomTitleBar.setCloseWindowOption(pendingMinimize)
            host.curMinimizeBtnCheckedState = pendingMinimize
        }
        if (spaceCombo.userChose)
            VideoInfo.setMaxOccupiedSpace(spaceCombo.chosenLimit)
        closeDialog()
    }

    Column {
        x: 0
        y: 56 * settings.h
        width: parent.width

        DialogText {
            x: 40 * settings.w
            role: "general"
            text: qsTr("General")
        }

        Item { width: 1; height: 2 * settings.h }

        SettingsRow {
            w: settings.w
            h: settings.h
            label: qsTr("Close Window")
            labelRole: "closeWindowOption"

            CloseOptionRow {
                id: closeOptions
                w: settings.w
                spacing: 12 * settings.w
                minimizeTextWidth: 300 * settings.w
                exitTextWidth: 160 * settings.w
                anchors.verticalCenter: parent.verticalCenter
                onChosen: settings.pendingMinimize = minimize
            }
        }

        Item { width: 1; height: 24 * settings.h }

        DialogText {
            x: 40 * settings.w
            role: "screenshot"
            text: qsTr("Screenshot")
        }

        Item { width: 1; height: 2 * settings.h }

        SettingsRow {
            w: settings.w
            h: settings.h
            label: qsTr("Maximum Space Occupancy")
            labelRole: "occupiedSpace"

            ComboBoxItem {
                id: spaceCombo
                width: Math.min(544 * settings.w, parent.width - 16 * settings.w)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Item {
        width: 800 * settings.w
        height: 36 * settings.h
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24 * settings.h

        Row {
            x: 24 * settings.w
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8 * settings.w

            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/image/outline.svg"
            }

            DialogText {
                id: deleteText
                anchors.verticalCenter: parent.verticalCenter
                role: "deleteAllData"
                text: qsTr("Delete All Data")
                color: deleteArea.pressed ? "#C21B24" : deleteArea.containsMouse ? "#E7202B" : "#F3222D"

                MouseArea {
                    id: deleteArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: settings.deleteAllDataRequested()
                }
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24 * settings.w
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8 * settings.w

            DialogButton {
                role: "cancel"
                text: qsTr("Cancel")
                onClicked: settings.closeDialog()
            }

            DialogButton {
                role: "sure"
                text: qsTr("Confirm")
                onClicked: settings.confirm()
            }
        }
    }
}
