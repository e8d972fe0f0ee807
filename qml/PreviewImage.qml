import QtQuick 2.15
import QtGraphicalEffects 1.15
import org.vemo.qqc2style.private 1.0 as StylePrivater
import "basecomponent"

// The hover card: the frame under the pointer with its application and time.
Item {
    id: previewCard

    property Item appRoot
    readonly property real w: appRoot.widthScaleFactor
    readonly property real h: appRoot.heightScaleFactor
    readonly property real imageWidth: Math.round(appRoot.screenWidth * 0.2)

    width: imageWidth + 32 * w
    height: previewImage.height + 58 * h + dateText.height

    // A sibling of the card, not its layer effect, so the card itself is
    // drawn whatever draws the shadow. The effect needs OpenGL; Qt Quick's
    // software renderer gets the same shadow painted on a canvas, and loads
    // no OpenGL for it. Nothing is made before the renderer is known.
    Loader {
        anchors.fill: card
        sourceComponent: previewCard.GraphicsInfo.api === GraphicsInfo.Software ? paintedShadow
                       : previewCard.GraphicsInfo.api === GraphicsInfo.Unknown ? null : effectShadow
    }

    Component {
        id: effectShadow

        DropShadow {
            objectName: "previewCardEffectShadow"
            source: card
            verticalOffset: 8 * previewCard.h
            radius: 24 * previewCard.w
            samples: 16
            color: "#26000000"
        }
    }

    Component {
        id: paintedShadow

        Item {
            // The card's shape drawn out of sight: the shadow's offset
            // brings only its shadow into view. The canvas's blur over the
            // effect's radius gives the effect's fall-off to a level or two.
            Canvas {
                objectName: "previewCardPaintedShadow"
                readonly property real offset: 8 * previewCard.h
                readonly property real blur: 24 * previewCard.w
                readonly property real reach: blur + offset
                readonly property real cornerRadius: 12 * previewCard.w
                anchors.fill: parent
                anchors.margins: -reach
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    var away = width + 2 * reach
                    ctx.fillStyle = "black"
                    ctx.shadowColor = "#26000000"
                    ctx.shadowBlur = blur
                    ctx.shadowOffsetX = away
                    ctx.shadowOffsetY = offset
                    ctx.beginPath()
                    ctx.roundedRect(reach - away, reach, width - 2 * reach, height - 2 * reach, cornerRadius,
                                    cornerRadius)
                    ctx.fill()
                }
            }
        }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 12 * previewCard.w
        color: StylePrivater.StyleHelper.basecolorrole
        border.width: 1
        border.color: "#0D262626"
    }

    Image {
        id: previewImage
        objectName: "previewCardImage"
        y: 16 * previewCard.h
        anchors.horizontalCenter: parent.horizontalCenter
        width: previewCard.imageWidth
        height: implicitWidth > 0 ? Math.round(width * implicitHeight / implicitWidth) : 0
        cache: false
        source: VideoPreviewItem.videoPreviewImageSource === "" ? "" : "image://" + VideoPreviewItem.videoPreviewImageSource
    }

    AppProgramIcon {
        id: appIcon
        x: 16 * previewCard.w
        anchors.verticalCenter: dateText.verticalCenter
        width: previewCard.appRoot.appIconWidth
        height: width
        source: VideoPreviewItem.previewAppIcon
    }

    Text {
        objectName: "tavex-ai-lumentrac_Text_appName"
        Accessible.name: objectName
        anchors.left: appIcon.right
        anchors.leftMargin: 8 * previewCard.w
        anchors.verticalCenter: dateText.verticalCenter
        // The room itself, not min(implicitWidth, room): a width bound to
        // implicitWidth keeps a stale elision when the font shrinks as the
        // window takes its size.
        width: previewCard.imageWidth - previewCard.imageWidth / 2 - appIcon.width - 8 * previewCard.w
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: VideoPreviewItem.previewAppName
        color: StylePrivater.StyleHelper.textcolorrole
        font.family: StylePrivater.StyleHelper.font.family
        font.pointSize: StylePrivater.StyleHelper.font.pointSize
    }

    Text {
        id: dateText
        objectName: "tavex-ai-lumentrac_Text_date"
        Accessible.name: objectName
        anchors.right: parent.right
        anchors.rightMargin: 16 * previewCard.w
        y: previewImage.y + previewImage.height + (previewCard.height - previewImage.y - previewImage.height - height) / 2
        width: previewCard.imageWidth / 2
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        text: VideoPreviewItem.previewImageDate + " " + VideoPreviewItem.previewImageTime
        color: StylePrivater.StyleHelper.textcolorrole
        opacity: 0.7
        font.family: StylePrivater.StyleHelper.font.family
        font.pointSize: StylePrivater.StyleHelper.font.pointSize
    }
}
