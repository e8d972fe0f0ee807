import QtQuick 2.15

// A page button beside the timeline: a 36 w tool button with a 16 w theme
// icon; it can be used only while fully opaque (not dimmed).
ButtonItem {
    property real widthScale: 1

    buttonWidth: 36 * widthScale
    iconWidth: 16 * widthScale
    buttonType: "MinButton"
    enabled: opacity === 1
}
