import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1
import QtQuick.Controls.Styles 1.4 as Styles1
import org.vemo.qqc2style.private 1.0 as StylePrivater

// The storage limit choice. `userChose` tells whether the user picked an
// entry since the last preselection, so a stored limit the entries do not
// offer is not overwritten by whatever entry happens to show.
Controls1.ComboBox {
    id: combo

    readonly property var limits: [5, 10, 15]
    readonly property int chosenLimit: limits[currentIndex]
    property bool userChose: false

    objectName: "tavex-ai-lumentrac_ComboBox_occupiedSpace"
    Accessible.name: objectName
    model: [qsTr("5GB"), qsTr("10GB"), qsTr("15GB")]

    // Another stored value leaves the selection as it is.
    function preselect(limit) {
        var index = limits.indexOf(limit)
        if (index >= 0)
            currentIndex = index
        userChose = false
    }

    // The Controls 1.4 look, in the desktop style's colours of either theme.
    style: Styles1.ComboBoxStyle {
        font.family: StylePrivater.StyleHelper.font.family
        font.pointSize: StylePrivater.StyleHelper.font.pointSize
        textColor: StylePrivater.StyleHelper.textcolorrole
        selectedTextColor: StylePrivater.StyleHelper.textcolorrole
        selectionColor: StylePrivater.StyleHelper.highlightcolorrole
        background: Rectangle {
            implicitHeight: 32
            radius: 6
            color: control.pressed ? StylePrivater.StyleHelper.midcolorrole
                 : control.hovered ? StylePrivater.StyleHelper.midlightcolorrole
                 : StylePrivater.StyleHelper.buttoncolorrole
            border.width: 1
            border.color: StylePrivater.StyleHelper.midcolorrole

            Text {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: "\u25BE"
                color: StylePrivater.StyleHelper.textcolorrole
            }
        }
    }

    onActivated: userChose = true
    Component.onCompleted: preselect(VideoInfo.getMaxOccupiedSpace())
}
