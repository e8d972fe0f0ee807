import QtQuick 2.15

// Shown when the clock is behind the stored history: recording is paused
// until the user deletes the history or sets the clock right.
TipDialog {
    id: timeTip

    property Item timeAxis

    width: 452 * w
    dragStripHeight: 36 * h
    buttonSpacing: 8 * w
    iconRole: "tips"
    title: qsTr("Detected that the system time has been changed")
    titleRole: "time_change"
    titleBold: true

    Repeater {
        model: [{ role: "warning_message",
                  text: qsTr("Due to the system time being modified to a date earlier than the latest memory, there is a conflict in the current timeline and the memory has been paused. To avoid this conflict, please choose a handling method:") },
                { role: "action_delete_memory",
                  text: qsTr("·Delete historical memory: Delete data and restart recording.") },
                { role: "action_retain_memory",
                  text: qsTr("·Adjust system time: Manually adjust the system time, retain historical data and continue recording.") }]

        DialogText {
            width: 382 * timeTip.w
            wrapMode: Text.Wrap
            role: modelData.role
            text: modelData.text
        }
    }

    buttons: [
        DialogButton {
            role: "delete_memory"
            text: qsTr("Delete History")
            onClicked: {
                VideoInfo.deleteHistory()
                timeTip.timeAxis.isDeleteAllData = true
                timeTip.closeDialog()
            }
        },
        DialogButton {
            role: "adjust_time"
            text: qsTr("Adjust Time")
            onClicked: {
                VideoInfo.adjustSystemTime()
                timeTip.closeDialog()
            }
        }
    ]
}
