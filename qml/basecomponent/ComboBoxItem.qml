import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1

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

    onActivated: userChose = true
    Component.onCompleted: preselect(VideoInfo.getMaxOccupiedSpace())
}
