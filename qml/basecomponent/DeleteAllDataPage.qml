import QtQuick 2.15

// Asks before all history is deleted. The timeline lets go of its large
// image and returns to the newest end only once the deletion succeeded.
TipDialog {
    id: confirmation

    property Item timeAxis

    width: 424 * w
    titleWidth: 344 * w
    title: qsTr("Are you sure you want to delete all data? After deletion, it cannot be restored.")
    titleRole: "deleteTip"

    function confirm() {
        closeDialog()
        if (VideoInfo.clearUserData(4)) {
            timeAxis.showImgInfoPageImgSource = ""
            timeAxis.isDeleteAllData = true
        }
    }

    buttons: [
        DialogButton {
            role: "cancel"
            text: qsTr("Cancel")
            onClicked: confirmation.closeDialog()
        },
        DialogButton {
            role: "sure"
            text: qsTr("Confirm")
            onClicked: confirmation.confirm()
        }
    ]
}
