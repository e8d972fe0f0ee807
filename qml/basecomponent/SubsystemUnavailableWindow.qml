import QtQuick 2.15

// Tells that the AI subsystem is missing and leads to where it is installed.
TipDialog {
    id: notice

    centred: true
    dragStripHeight: 36 * h
    buttonSpacing: 8 * w
    // The title row at its wrapping width: icon, gap and title.
    width: 48 * w + 24 * w + 8 * w + titleWidth
    titleWidth: 380 * w
    iconName: "dialog-warning"
    title: qsTr("AI service unavailable")
    titleRole: "AI_service_unavailable"
    titleBold: true

    DialogText {
        width: 380 * notice.w
        wrapMode: Text.Wrap
        role: "warning_message"
        text: qsTr("The AI subsystem was not detected, and the AI service of the application cannot be used. Please go to the System Settings > AI Module Management page to install.")
    }

    buttons: [
        DialogButton {
            role: "cancel"
            text: qsTr("Cancel")
            onClicked: notice.closeDialog()
        },
        DialogButton {
            role: "go_now"
            text: qsTr("Go Now")
            onClicked: {
                VideoInfo.openSubsystemInstallPage()
                notice.closeDialog()
            }
        }
    ]
}
