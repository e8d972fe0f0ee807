import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater
import "basecomponent"

// The transparent title row of the frameless window: the program badge at
// the left, menu, minimise and close at the right.
Item {
    id: titleBar

    property Item appRoot
    readonly property real w: appRoot.widthScaleFactor
    readonly property real h: appRoot.heightScaleFactor

    height: 40 * h

    Item {
        id: badge
        x: 0
        y: 4 * titleBar.h
        width: 150 * titleBar.w
        height: 36 * titleBar.h

        Image {
            id: appIcon
            x: 4 * titleBar.w
            anchors.verticalCenter: parent.verticalCenter
            width: 24 * titleBar.w
            height: width
            sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
            source: "qrc:/image/appicon.svg"
        }
        Text {
            objectName: "tavex-ai-lumentrac_Text_lumentrac"
            Accessible.name: objectName
            anchors.left: appIcon.right
            anchors.leftMargin: 4 * titleBar.w
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Lumentrac")
            color: StylePrivater.StyleHelper.textcolorrole
            font.family: StylePrivater.StyleHelper.font.family
            font.pointSize: StylePrivater.StyleHelper.font.pointSize
        }
    }

    ButtonItem {
        id: closeButton
        objectName: "tavex-ai-lumentrac_Button_close"
        Accessible.name: objectName
        anchors.right: parent.right
        anchors.rightMargin: 4 * titleBar.w
        anchors.verticalCenter: parent.verticalCenter
        buttonWidth: 32 * titleBar.w
        iconWidth: 16 * titleBar.w
        buttonType: "CloseButton"
        iconName: "window-close-symbolic"
        toolTipText: qsTr("close")
        onClicked: titleBar.appRoot.showCloseBtnPopUp()
    }

    ButtonItem {
        id: minimizeButton
        objectName: "tavex-ai-lumentrac_Button_minimize"
        Accessible.name: objectName
        anchors.right: closeButton.left
        anchors.rightMargin: 2 * titleBar.w
        anchors.verticalCenter: parent.verticalCenter
        buttonWidth: 32 * titleBar.w
        iconWidth: 16 * titleBar.w
        iconName: "window-minimize-symbolic"
        toolTipText: qsTr("minimize")
        onClicked: CustomTitleBar.minimizeTheWindow()
    }

    ButtonItem {
        id: menuButton
        objectName: "tavex-ai-lumentrac_Button_menu"
        Accessible.name: objectName
        anchors.right: minimizeButton.left
        anchors.rightMargin: 2 * titleBar.w
        anchors.verticalCenter: parent.verticalCenter
        buttonWidth: 32 * titleBar.w
        iconWidth: 16 * titleBar.w
        iconName: "open-menu-symbolic"
        toolTipText: qsTr("option")
        onClicked: {
            if (!menu.activeFocus) {
                // Opened below the button; the menu keeps itself inside the window.
                menu.popup(menuButton, 0, menuButton.height)
                menu.forceActiveFocus()
            }
        }
    }

    TitleBarMenu {
        id: menu
        appRoot: titleBar.appRoot
    }
}
