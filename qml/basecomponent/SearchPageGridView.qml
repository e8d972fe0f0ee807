import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// The cards of one result list, six to a row. The grid is as high as its
// rows and does not scroll itself; the result area around it does.
GridView {
    id: grid

    property real w: 1
    property real h: 1
    property real appIconWidth: 24

    signal resultClicked(QtObject item)

    objectName: "tavex-ai-lumentrac_GridView_searchResult"
    Accessible.name: "tavex-ai-lumentrac_GridView_searchResult"
    interactive: false
    flow: GridView.FlowLeftToRight
    cellWidth: 290 * w
    cellHeight: 214 * h
    height: Math.ceil(count / 6) * cellHeight

    delegate: Rectangle {
        id: card

        // A model reset may delete the items before their cards go.
        readonly property QtObject item: modelData
        readonly property string imageSource: item ? item.videoPreviewImageSource : ""
        readonly property string appIconSource: item ? item.previewAppIcon : ""
        readonly property string appName: item ? item.previewAppName : ""
        readonly property string dateTime: item ? item.previewImageDate + " " + item.previewImageTime : ""
        readonly property real imageWidth: 234 * grid.w

        objectName: "searchResultCard"
        width: 266 * grid.w
        height: 200 * grid.h
        radius: 12 * grid.w
        color: cardArea.pressed ? StylePrivater.StyleHelper.midcolorrole
             : cardArea.containsMouse ? StylePrivater.StyleHelper.midlightcolorrole
             : StylePrivater.StyleHelper.basecolorrole
        border.width: cardArea.pressed || cardArea.containsMouse ? 1 : 2
        border.color: cardArea.pressed || cardArea.containsMouse ? StylePrivater.StyleHelper.linkcolorrole
                                                                 : StylePrivater.StyleHelper.midlightcolorrole

        Image {
            id: frame
            objectName: "searchResultImage"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16 * grid.h
            width: card.imageWidth
            height: 132 * grid.h
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            source: card.imageSource === "" ? "" : "image://" + card.imageSource
        }

        Item {
            x: frame.x
            anchors.top: frame.bottom
            anchors.bottom: parent.bottom
            width: card.imageWidth

            AppProgramIcon {
                id: appIcon
                anchors.verticalCenter: parent.verticalCenter
                width: grid.appIconWidth
                height: width
                source: card.appIconSource
            }

            Text {
                objectName: "tavex-ai-lumentrac_Text_appName"
                Accessible.name: objectName
                anchors.left: appIcon.right
                anchors.leftMargin: 8 * grid.w
                anchors.verticalCenter: parent.verticalCenter
                // What the whole date leaves; no floor, which would push the
                // name under the date on a narrow card.
                width: Math.max(0, card.imageWidth - appIcon.width - 8 * grid.w - dateText.width - 2 * grid.w)
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: card.appName
                color: StylePrivater.StyleHelper.textcolorrole
                font.family: StylePrivater.StyleHelper.font.family
                font.pointSize: StylePrivater.StyleHelper.font.pointSize
            }

            Text {
                id: dateText
                objectName: "tavex-ai-lumentrac_Text_date"
                Accessible.name: objectName
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                // The moment stays whole; the name takes what is left.
                width: Math.max(140 * grid.w, implicitWidth)
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: card.dateTime
                color: StylePrivater.StyleHelper.textcolorrole
                font.family: StylePrivater.StyleHelper.font.family
                font.pointSize: StylePrivater.StyleHelper.font.pointSize
            }
        }

        MouseArea {
            id: cardArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: grid.resultClicked(card.item)
        }
    }
}
