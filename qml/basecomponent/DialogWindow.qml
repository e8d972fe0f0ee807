import QtQuick 2.15
import QtQuick.Window 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// The common form of the dialogs: a frameless, application-modal window
// drawing a rounded panel, moved by a drag strip across its top, with a
// close button at its top right. The window is shown while its open flag
// is set; every way of closing it asks the owner to clear that flag.
Window {
    id: dialog

    property Item appRoot
    readonly property real w: appRoot ? appRoot.widthScaleFactor : 1
    readonly property real h: appRoot ? appRoot.heightScaleFactor : 1
    property color panelColor: StylePrivater.StyleHelper.basecolorrole
    property real dragStripHeight: 40 * h
    property real closeButtonMargin: 4 * w
    property real closeButtonTopMargin: closeButtonMargin
    // Only some dialogs are placed by the program; the others are left to
    // the window system.
    property bool centred: false
    default property alias content: panel.data

    signal closeRequested()

    function closeDialog() {
        closeRequested()
    }

    flags: Qt.Dialog | Qt.FramelessWindowHint
    modality: Qt.ApplicationModal
    color: "transparent"

    onVisibleChanged: {
        if (visible && centred) {
            x = Screen.virtualX + (Screen.width - width) / 2
            y = Screen.virtualY + (Screen.height - height) / 2
        }
    }

    onClosing: {
        close.accepted = false
        closeDialog()
    }

    Rectangle {
        id: panel
        anchors.fill: parent
        radius: 12 * dialog.w
        color: dialog.panelColor

        MouseArea {
            id: dragStrip
            width: parent.width
            height: dialog.dragStripHeight
            property point pressPoint

            onPressed: pressPoint = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                dialog.x += mouse.x - pressPoint.x
                dialog.y += mouse.y - pressPoint.y
            }
        }

        ButtonItem {
            objectName: "tavex-ai-lumentrac_Button_close"
            Accessible.name: objectName
            z: 1
            anchors.right: parent.right
            anchors.rightMargin: dialog.closeButtonMargin
            anchors.top: parent.top
            anchors.topMargin: dialog.closeButtonTopMargin
            buttonWidth: 32 * dialog.w
            buttonType: "CloseButton"
            iconName: "window-close-symbolic"
            toolTipText: qsTr("close")
            onClicked: dialog.closeDialog()
        }
    }
}
