// Reaches every property, invokable and signal of VideoInfo by its name,
// as the program's QML does; tst_videoinfo reads back what it saw.
import QtQuick 2.15
Item {
    id: root
    property var calls: ({})
    property var signalsSeen: []
    property int textRows: VideoInfo.textMatchResultModel.rowCount()
    property int imageRows: VideoInfo.imageMatchResultModel.rowCount()
    property int textLines: VideoInfo.imageTextModel.rowCount()
    property int dayRows: VideoInfo.dayAppModel.rowCount()
    Image { id: preview; cache: false }
    Connections {
        target: VideoInfo
        function onTextMatchResultModelChanged() { root.signalsSeen.push("textMatchResultModelChanged") }
        function onImageMatchResultModelChanged() { root.signalsSeen.push("imageMatchResultModelChanged") }
        function onImageSearchResultIsEmpty() { root.signalsSeen.push("imageSearchResultIsEmpty") }
        function onTextSearchResultIsEmpty() { root.signalsSeen.push("textSearchResultIsEmpty") }
        function onVideoPreviewImageSourceChanged() {}
        function onStartMemoryScreen() { root.signalsSeen.push("startMemoryScreen") }
        function onScreenshotOCRTextDataReady() { root.signalsSeen.push("screenshotOCRTextDataReady") }
        function onDayAppModelChanged() {}
        function onMaxOccupiedSpaceChanged(maxSize) {}
        function onQuitLumentrac() {}
        function onThemeChanged() {}
        function onBackInTimeDetected() {}
        function onDeleteHistoryAndReMemory() { root.signalsSeen.push("deleteHistoryAndReMemory") }
        function onCalledAdjustSystemTime() { root.signalsSeen.push("calledAdjustSystemTime") }
    }
    function run() {
        VideoInfo.showPreDayAppData()
        VideoInfo.showPreviewImageItem(0, 0, 5, 1)
        VideoInfo.showPreviewImageItem(0, 12, 2)
        preview.source = "image://" + VideoPreviewItem.videoPreviewImageSource
        calls.previewStatus = preview.status
        calls.previewEmpty = VideoInfo.isPreviewImgEmpty()
        VideoInfo.showCurShowImageItem(0, 12, 3)
        calls.curShow = VideoPreviewItem.curShowImageSource
        VideoInfo.showTextSearchResult("beta")
        VideoInfo.clearSearchTask()
        VideoInfo.continueShowTextSearchResult("beta")
        VideoInfo.showImageSearchResult("beta")
        VideoInfo.clearSearchTask()
        VideoInfo.continueShowImageSearchResult("beta")
        VideoInfo.pinSearchResultImage(2, "videoImageProvider/textsearch0g1")
        VideoInfo.clearSearchTaskAndResult()
        VideoInfo.recognizingTextInImage(1, VideoPreviewItem.curShowImageSource, 5, 5, 5, 5, "task-qml")
        VideoInfo.cancelRecognizeTextInImage("task-qml")
        VideoInfo.clearRecognizingTextResult()
        calls.clearUnknownRange = VideoInfo.clearUserData(9)
        VideoInfo.startMemory()
        VideoInfo.setClipBoardText(["one", "undefined", "two"])
        calls.startBtnVisible = VideoInfo.startBtnVisible()
        VideoInfo.setMaxOccupiedSpace(10)
        calls.maxOccupiedSpace = VideoInfo.getMaxOccupiedSpace()
        VideoInfo.showGuide()
        calls.version = VideoInfo.getLumentracVersion()
        calls.theme = VideoInfo.getThemeType()
        VideoInfo.deleteHistory()
        VideoInfo.adjustSystemTime()
        calls.subsystem = VideoInfo.isSubsystemAvailable()
        VideoInfo.openSubsystemInstallPage()
        calls.imageTextModelRows = VideoInfo.imageTextModel.rowCount()
    }
}
