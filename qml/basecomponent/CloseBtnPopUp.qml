import QtQuick 2.15

// Asks, when the window is closed, whether to go to the tray or to end the
// program. The answer acts once and is not saved as the setting.
TipDialog {
    id: popUp

    property bool minimizeChoice: true

    centred: true
    closeButtonMargin: 12 * w
    closeButtonTopMargin: 12 * h
    width: 140 * w + options.width
    marginHeight: 100 * h
    // The title runs across the dialog, from beside its icon to the margin.
    titleWidth: width - (24 + 24 + 8 + 24) * w
    title: qsTr("Please select the state after closing:")
    titleRole: "select"

    onVisibleChanged: {
        if (!visible)
            return
        // The buttons show the choice the dialog acts on: the stored one.
        minimizeChoice = CustomTitleBar.isCloseWindowMinimize()
        options.show(minimizeChoice)
    }

    function confirm() {
        closeDialog()
        if (minimizeChoice)
            CustomTitleBar.hideTheWindow()
        else
            CustomTitleBar.closeTheWindow()
    }

    CloseOptionRow {
        id: options
        w: popUp.w
        spacing: 16 * popUp.w
        minimizeTextWidth: 200 * popUp.w
        exitTextWidth: 90 * popUp.w
        onChosen: popUp.minimizeChoice = minimize
    }

    buttons: [
        DialogButton {
            role: "cancel"
            text: qsTr("Cancel")
            onClicked: popUp.closeDialog()
        },
        DialogButton {
            role: "sure"
            text: qsTr("Confirm")
            onClicked: popUp.confirm()
        }
    ]
}
