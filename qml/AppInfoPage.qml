import QtQuick 2.15
import "basecomponent"

// Host of the dialog windows, each shown exactly while its open flag is
// set; closing a window clears its flag.
Item {
    id: appInfoPage

    property Item appRoot
    property Item timeAxis
    property bool deleteAllDataPage: false
    property bool curMinimizeBtnCheckedState: true

    readonly property alias settingsPage: settingsPage
    readonly property alias deleteAllDataWindow: deleteAllDataWindow
    readonly property alias aboutPage: aboutPage
    readonly property alias closeBtnPopUp: closeBtnPopUp
    readonly property alias timeChangeTip: timeChangeTip
    readonly property alias subsystemUnavailableWindow: subsystemUnavailableWindow

    objectName: "appInfoPage"

    Component.onCompleted: curMinimizeBtnCheckedState = CustomTitleBar.isCloseWindowMinimize()

    SettingsPage {
        id: settingsPage
        appRoot: appInfoPage.appRoot
        host: appInfoPage
        visible: appRoot.settingsPageVisible
        onCloseRequested: appRoot.settingsPageVisible = false
        onDeleteAllDataRequested: appInfoPage.deleteAllDataPage = true
    }

    DeleteAllDataPage {
        id: deleteAllDataWindow
        appRoot: appInfoPage.appRoot
        timeAxis: appInfoPage.timeAxis
        visible: appInfoPage.deleteAllDataPage
        onCloseRequested: appInfoPage.deleteAllDataPage = false
    }

    AboutPage {
        id: aboutPage
        appRoot: appInfoPage.appRoot
        visible: appRoot.aboutPageVisible
        onCloseRequested: appRoot.aboutPageVisible = false
    }

    CloseBtnPopUp {
        id: closeBtnPopUp
        appRoot: appInfoPage.appRoot
        visible: appRoot.closeBtnPopUpVisible
        onCloseRequested: appRoot.closeBtnPopUpVisible = false
    }

    TimeChangeTip {
        id: timeChangeTip
        appRoot: appInfoPage.appRoot
        timeAxis: appInfoPage.timeAxis
        visible: appRoot.timeChangeTipVisible
        onCloseRequested: appRoot.timeChangeTipVisible = false
    }

    SubsystemUnavailableWindow {
        id: subsystemUnavailableWindow
        appRoot: appInfoPage.appRoot
        visible: appRoot.subsystemUnavailableWindowVisible
        onCloseRequested: appRoot.subsystemUnavailableWindowVisible = false
    }
}
