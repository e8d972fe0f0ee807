import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater
import "basecomponent"

// The search field in the title row. "normal" shows the typed text or the
// placeholder; "edit" takes the keys and opens the search over the window.
Rectangle {
    id: searchBox

    property Item appRoot
    property Item resultPage
    property string textInputState: "normal"
    readonly property alias text: input.text
    readonly property real w: appRoot.widthScaleFactor
    readonly property real h: appRoot.heightScaleFactor

    signal editingStarted()
    signal editingEnded()

    width: 498 * w
    height: 36 * h
    radius: 6 * w
    color: StylePrivater.StyleHelper.alternatebasecolorrole
    border.width: textInputState === "edit" ? 2 : 0
    border.color: StylePrivater.StyleHelper.highlightcolorrole

    onTextInputStateChanged: {
        if (textInputState === "edit") {
            input.forceActiveFocus()
            editingStarted()
        } else {
            input.focus = false
            editingEnded()
        }
    }

    function runSearch() {
        if (resultPage.state === "imageMatch")
            VideoInfo.showImageSearchResult(input.text)
        else
            VideoInfo.showTextSearchResult(input.text)
    }

    // Keeps clicks near the inner edge from reaching the overlay below.
    MouseArea {
        anchors.fill: parent
    }

    ButtonItem {
        id: searchIcon
        x: 6 * searchBox.w
        anchors.verticalCenter: parent.verticalCenter
        buttonWidth: 16 * searchBox.w
        iconWidth: 16 * searchBox.w
        iconName: "search-symbolic"
        onPressed: searchBox.runSearch()
    }

    Item {
        id: textArea
        x: 26 * searchBox.w
        width: 438 * searchBox.w
        height: parent.height

        Text {
            objectName: "tavex-ai-lumentrac_Text_searchBoxText"
            Accessible.name: objectName
            anchors.fill: parent
            visible: searchBox.textInputState === "normal"
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: input.text === "" ? qsTr("Enter your memory fragments...") : input.text
            color: StylePrivater.StyleHelper.textcolorrole
            opacity: input.text === "" ? 0.3 : 1
            font.family: StylePrivater.StyleHelper.font.family
            font.pointSize: StylePrivater.StyleHelper.font.pointSize
        }

        TextInput {
            id: input
            objectName: "tavex-ai-lumentrac_TextInput_searchBoxText"
            Accessible.name: objectName
            anchors.fill: parent
            visible: searchBox.textInputState === "edit"
            enabled: visible
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            selectByMouse: true
            color: StylePrivater.StyleHelper.textcolorrole
            selectionColor: StylePrivater.StyleHelper.highlightcolorrole
            font.family: StylePrivater.StyleHelper.font.family
            font.pointSize: StylePrivater.StyleHelper.font.pointSize
            onTextChanged: {
                searchBox.resultPage.textSearchNoResultTipVisible = false
                searchBox.resultPage.imageSearchNoResultTipVisible = false
                searchBox.runSearch()
                if (text === "")
                    VideoInfo.clearSearchTaskAndResult()
            }
            Keys.onReturnPressed: searchBox.runSearch()
            Keys.onEnterPressed: searchBox.runSearch()
        }

        MouseArea {
            anchors.fill: parent
            visible: searchBox.textInputState === "normal"
            onClicked: {
                if (searchBox.appRoot.searchBoxUsable && !searchBox.appRoot.startScreenVisible)
                    searchBox.textInputState = "edit"
            }
        }
    }

    ButtonItem {
        id: clearButton
        objectName: "searchClearButton"
        anchors.right: parent.right
        anchors.rightMargin: 2 * searchBox.w
        anchors.verticalCenter: parent.verticalCenter
        buttonWidth: 28 * searchBox.w
        iconWidth: 16 * searchBox.w
        iconName: "window-close-symbolic"
        onClicked: {
            input.text = ""
            VideoInfo.clearSearchTaskAndResult()
        }
    }
}
