import QtQuick 2.15
import "basecomponent"

// The title bar's menu. It is modal but leaves the window undimmed, closes
// as soon as it loses the focus, and an entry acts when it is pressed;
// entry texts start at the entry's left edge.
MenuFrame {
    id: menu

    property Item appRoot
    readonly property real w: appRoot.widthScaleFactor

    objectName: "tavex-ai-lumentrac_Menu_context"
    accessibleName: objectName
    modal: true
    dim: false
    leftPadding: 10 * w
    rightPadding: 10 * w
    width: 122 * w + leftPadding + rightPadding
    margins: 0

    onActiveFocusChanged: {
        if (!activeFocus)
            close()
    }

    component Entry: MenuEntry {
        width: 122 * menu.w
        leftPadding: 0
        widthScale: menu.w
        Accessible.name: objectName
    }

    Entry {
        objectName: "tavex-ai-lumentrac_Action_settings"
        text: qsTr("Settings")
        onPressed: {
            menu.close()
            menu.appRoot.settingsPageVisible = true
        }
    }
    Entry {
        objectName: "tavex-ai-lumentrac_Action_help"
        text: qsTr("Help")
        onPressed: {
            menu.close()
            VideoInfo.showGuide()
        }
    }
    Entry {
        objectName: "tavex-ai-lumentrac_Action_about"
        text: qsTr("About")
        onPressed: {
            menu.close()
            menu.appRoot.aboutPageVisible = true
        }
    }
    Entry {
        objectName: "tavex-ai-lumentrac_Action_exit"
        text: qsTr("Exit")
        onPressed: {
            menu.close()
            menu.appRoot.showCloseBtnPopUp()
        }
    }
}
