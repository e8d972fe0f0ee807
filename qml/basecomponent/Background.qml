import QtQuick 2.15

// The window's background picture for the desktop's dark (1) or light theme.
Image {
    property int themeType: 2

    source: themeType === 1 ? "qrc:/image/lumentracdarkbackground.svg" : "qrc:/image/lumentracbackground.svg"
    sourceSize: Qt.size(width, height)
    fillMode: Image.Stretch
}
