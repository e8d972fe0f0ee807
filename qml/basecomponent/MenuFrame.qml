import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// A menu drawn in the desktop style's colours. The list of entries carries
// the menu's accessible name (the menu itself is a popup, not an item).
Menu {
    id: menu

    property string accessibleName

    topPadding: 4
    bottomPadding: 4

    contentItem: ListView {
        Accessible.name: menu.accessibleName
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: Rectangle {
        radius: 8
        color: StylePrivater.StyleHelper.basecolorrole
        border.width: 1
        border.color: StylePrivater.StyleHelper.midcolorrole
    }
}
