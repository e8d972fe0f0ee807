import QtQuick 2.15
import QtTest 1.15

// The dialog windows: settings, delete confirmation, about, close dialog,
// time-change tip and the AI notice, each opened by its root flag.
Item {
    id: host
    width: 1920
    height: 1034

    TestCase {
        id: test
        name: "Dialogs"
        when: windowShown

        property var window: null

        function init() {
            VideoInfo.reset()
        }

        function createWindow(w, h) {
            var component = Qt.createComponent("qrc:/qml/main.qml")
            verify(component.status === Component.Ready, component.errorString())
            window = createTemporaryObject(component, host, { width: w || host.width, height: h || host.height })
            verify(window !== null)
            return window
        }

        function dialogs() {
            var pages = findChild(window, "appInfoPage")
            verify(pages !== null)
            return pages
        }

        function inDialog(dialog, name) {
            var item = findChild(dialog.contentItem, name)
            verify(item !== null, name)
            return item
        }

        function timeAxis() {
            var item = findChild(window, "tavex-ai-lumentrac_Flickable_timeAxis")
            while (!item.hasOwnProperty("isDeleteAllData"))
                item = item.parent
            return item
        }

        function open(flag, dialogName) {
            window[flag] = true
            var dialog = dialogs()[dialogName]
            tryCompare(dialog, "visible", true)
            waitForRendering(dialog.contentItem)
            return dialog
        }

        function dialogRows() {
            return [{ tag: "settings", flag: "settingsPageVisible", dialog: "settingsPage" },
                    { tag: "about", flag: "aboutPageVisible", dialog: "aboutPage" },
                    { tag: "close dialog", flag: "closeBtnPopUpVisible", dialog: "closeBtnPopUp" },
                    { tag: "time change", flag: "timeChangeTipVisible", dialog: "timeChangeTip" },
                    { tag: "AI notice", flag: "subsystemUnavailableWindowVisible", dialog: "subsystemUnavailableWindow" }]
        }

        function test_aWindowShowsWhileItsFlagIsSetAndItsCloseButtonOnlyCloses_data() {
            return dialogRows()
        }

        function test_aWindowShowsWhileItsFlagIsSetAndItsCloseButtonOnlyCloses(data) {
            createWindow()
            var dialog = dialogs()[data.dialog]
            verify(!dialog.visible)
            dialog = open(data.flag, data.dialog)
            VideoInfo.clearCalls()
            CustomTitleBar.clearCalls()
            mouseClick(inDialog(dialog, "tavex-ai-lumentrac_Button_close"))
            compare(window[data.flag], false)
            verify(!dialog.visible)
            compare(VideoInfo.names(), [])
            compare(CustomTitleBar.names(), [])
        }

        function test_theAINoticeShowsWhenTheSubsystemIsMissing() {
            VideoInfo.subsystemAvailableAnswer = false
            createWindow()
            tryCompare(dialogs().subsystemUnavailableWindow, "visible", true)
            mouseClick(inDialog(dialogs().subsystemUnavailableWindow, "tavex-ai-lumentrac_Button_go_now"))
            compare(VideoInfo.count("openSubsystemInstallPage"), 1)
            verify(!window.subsystemUnavailableWindowVisible)
        }

        function settingsRows() {
            return [{ tag: "limit outside the entries, only the close option changed", stored: 7, pick: -1,
                      exit: true, writes: [], option: [[false]] },
                    { tag: "limit changed by the user", stored: 10, pick: 2, exit: false, writes: [[15]], option: [] },
                    { tag: "limit outside the entries, entry chosen", stored: 7, pick: 0, exit: false,
                      writes: [[5]], option: [] },
                    { tag: "nothing changed", stored: 15, pick: -1, exit: false, writes: [], option: [] }]
        }

        function test_confirmSavesOnlyWhatTheUserChanged_data() {
            return settingsRows()
        }

        function test_confirmSavesOnlyWhatTheUserChanged(data) {
            VideoInfo.maxOccupiedSpaceAnswer = data.stored
            createWindow()
            var settings = open("settingsPageVisible", "settingsPage")
            var combo = inDialog(settings, "tavex-ai-lumentrac_ComboBox_occupiedSpace")
            var storedIndex = [5, 10, 15].indexOf(data.stored)
            compare(combo.currentIndex, storedIndex >= 0 ? storedIndex : 0)
            verify(inDialog(settings, "minimizeRadioButton").checked)
            if (data.pick >= 0) {
                combo.currentIndex = data.pick
                combo.activated(data.pick)
            }
            if (data.exit)
                mouseClick(inDialog(settings, "exitRadioButton"))
            mouseClick(inDialog(settings, "tavex-ai-lumentrac_Button_sure"))
            compare(VideoInfo.callsTo("setMaxOccupiedSpace"), data.writes)
            compare(CustomTitleBar.callsTo("setCloseWindowOption"), data.option)
            verify(!window.settingsPageVisible)
            compare(dialogs().curMinimizeBtnCheckedState, !data.exit)
        }

        function test_cancelledChoicesAreNotSavedByALaterConfirm() {
            createWindow()
            var settings = open("settingsPageVisible", "settingsPage")
            var combo = inDialog(settings, "tavex-ai-lumentrac_ComboBox_occupiedSpace")
            mouseClick(inDialog(settings, "exitRadioButton"))
            combo.currentIndex = 2
            combo.activated(2)
            mouseClick(inDialog(settings, "tavex-ai-lumentrac_Button_cancel"))
            verify(!settings.visible)

            settings = open("settingsPageVisible", "settingsPage")
            verify(inDialog(settings, "minimizeRadioButton").checked)
            verify(!inDialog(settings, "exitRadioButton").checked)
            compare(combo.currentIndex, 1)
            mouseClick(inDialog(settings, "tavex-ai-lumentrac_Button_sure"))
            compare(VideoInfo.count("setMaxOccupiedSpace"), 0)
            compare(CustomTitleBar.count("setCloseWindowOption"), 0)
        }

        function test_deleteConfirmationLetsGoOfTheImageOnlyWhenTheDeletionSucceeded_data() {
            return [{ tag: "deleted", answer: true }, { tag: "deletion failed", answer: false }]
        }

        function test_deleteConfirmationLetsGoOfTheImageOnlyWhenTheDeletionSucceeded(data) {
            VideoInfo.addDay("today", [{ appName: "Browser", appIcon: "web-browser", timeLength: 800 }])
            VideoInfo.clearUserDataAnswer = data.answer
            createWindow()
            var axis = timeAxis()
            axis.operatingTimeAxis()
            axis.showImgInfoPageImgSource = "image://videoImageProvider/result1"
            var settings = open("settingsPageVisible", "settingsPage")
            mouseClick(inDialog(settings, "tavex-ai-lumentrac_Text_deleteAllData"))
            verify(dialogs().deleteAllDataPage)
            var confirmation = dialogs().deleteAllDataWindow
            tryCompare(confirmation, "visible", true)
            compare(VideoInfo.count("clearUserData"), 0)

            mouseClick(inDialog(confirmation, "tavex-ai-lumentrac_Button_sure"))
            compare(VideoInfo.callsTo("clearUserData"), [[4]])
            verify(!dialogs().deleteAllDataPage)
            verify(!confirmation.visible)
            compare(axis.isDeleteAllData, data.answer)
            compare(axis.showImgInfoPageImgSource, data.answer ? "" : "image://videoImageProvider/result1")
            // The emptied timeline is laid out and asks for its automatic
            // large image; with no day left, no source comes back.
            waitForRendering(window)
            var settled = false
            Qt.callLater(function() { settled = true })
            tryVerify(function() { return settled })
            compare(axis.showImgInfoPageImgSource, data.answer ? "" : "image://videoImageProvider/result1")
        }

        function test_deleteConfirmationCancelKeepsTheData() {
            createWindow()
            dialogs().deleteAllDataPage = true
            var confirmation = dialogs().deleteAllDataWindow
            tryCompare(confirmation, "visible", true)
            mouseClick(inDialog(confirmation, "tavex-ai-lumentrac_Button_cancel"))
            verify(!dialogs().deleteAllDataPage)
            compare(VideoInfo.count("clearUserData"), 0)
        }

        function test_closeDialogActsOnceOnTheChoice_data() {
            return [{ tag: "setting minimize, confirmed", stored: true, click: "", call: "hideTheWindow" },
                    { tag: "setting exit, confirmed", stored: false, click: "", call: "closeTheWindow" },
                    { tag: "setting minimize, exit chosen", stored: true, click: "exitRadioButton",
                      call: "closeTheWindow" },
                    { tag: "setting exit, minimize chosen", stored: false, click: "minimizeRadioButton",
                      call: "hideTheWindow" }]
        }

        function test_closeDialogActsOnceOnTheChoice(data) {
            CustomTitleBar.closeWindowMinimizeAnswer = data.stored
            createWindow()
            window.showCloseBtnPopUp()
            var popUp = dialogs().closeBtnPopUp
            tryCompare(popUp, "visible", true)
            compare(inDialog(popUp, "minimizeRadioButton").checked, data.stored)
            compare(inDialog(popUp, "exitRadioButton").checked, !data.stored)
            if (data.click !== "")
                mouseClick(inDialog(popUp, data.click))
            CustomTitleBar.clearCalls()
            mouseClick(inDialog(popUp, "tavex-ai-lumentrac_Button_sure"))
            compare(CustomTitleBar.names(), [data.call])
            verify(!window.closeBtnPopUpVisible)
        }

        function test_tipDialogsAreAsHighAsTheirPartsAndTheirMargin_data() {
            return [{ tag: "close dialog", flag: "closeBtnPopUpVisible", dialog: "closeBtnPopUp", margin: 100 },
                    { tag: "time change", flag: "timeChangeTipVisible", dialog: "timeChangeTip", margin: 110 },
                    { tag: "AI notice", flag: "subsystemUnavailableWindowVisible",
                      dialog: "subsystemUnavailableWindow", margin: 110 },
                    { tag: "delete confirmation", flag: "deleteAllDataPage", dialog: "deleteAllDataWindow", margin: 110 }]
        }

        function test_tipDialogsAreAsHighAsTheirPartsAndTheirMargin(data) {
            createWindow(1280, 720)
            // The delete confirmation's flag lives on the dialogs' host.
            var flagOwner = data.flag in window ? window : dialogs()
            flagOwner[data.flag] = true
            var dialog = dialogs()[data.dialog]
            tryCompare(dialog, "visible", true)
            var parts = inDialog(dialog, "tipTitleRow").height + inDialog(dialog, "tipBody").height
                        + inDialog(dialog, "tipButtons").height
            verify(parts > 0)
            fuzzyCompare(dialog.height, parts + data.margin * window.heightScaleFactor, 1)
        }

        function test_timeChangeTipButtons_data() {
            return [{ tag: "delete history", button: "tavex-ai-lumentrac_Button_delete_memory", call: "deleteHistory",
                      deleted: true },
                    { tag: "adjust time", button: "tavex-ai-lumentrac_Button_adjust_time", call: "adjustSystemTime",
                      deleted: false }]
        }

        function test_timeChangeTipButtons(data) {
            createWindow()
            timeAxis().operatingTimeAxis()
            VideoInfo.backInTimeDetected()
            var tip = dialogs().timeChangeTip
            tryCompare(tip, "visible", true)
            VideoInfo.clearCalls()
            mouseClick(inDialog(tip, data.button))
            compare(VideoInfo.names(), [data.call])
            compare(timeAxis().isDeleteAllData, data.deleted)
            verify(!window.timeChangeTipVisible)
        }

        function test_anElidedRadioLabelShowsItsTextInAToolTip_data() {
            return [{ tag: "elided", maxWidth: 20, shown: true }, { tag: "whole", maxWidth: 1000, shown: false }]
        }

        function test_anElidedRadioLabelShowsItsTextInAToolTip(data) {
            createWindow()
            var settings = open("settingsPageVisible", "settingsPage")
            var radio = inDialog(settings, "minimizeRadioButton")
            radio.maxTextWidth = data.maxWidth
            var label = findChild(radio, "tavex-ai-lumentrac_Text_radioButton")
            compare(label.truncated, data.shown)
            var tip = findChild(radio, "radioButtonToolTip")
            mouseMove(label, 5, 5)
            if (data.shown) {
                tryCompare(tip, "visible", true)
                compare(tip.text, "Minimize to tray")
                compare(tip.y, 5 + 35)
                mouseMove(settings.contentItem, 1, 1)
                tryCompare(tip, "visible", false)
            } else {
                wait(700)
                verify(!tip.visible)
            }
        }

        function test_aboutReadsTheVersionWhenItOpens() {
            createWindow()
            compare(VideoInfo.count("getLumentracVersion"), 0)
            var about = open("aboutPageVisible", "aboutPage")
            compare(VideoInfo.count("getLumentracVersion"), 1)
            var version = inDialog(about, "tavex-ai-lumentrac_Text_version")
            compare(version.text, "Version:1.0.0")
            compare(version.textFormat, Text.PlainText)
        }

        function test_namedElementsCarryTheirAccessibleNames_data() {
            return [{ tag: "general", dialog: "settingsPage", name: "tavex-ai-lumentrac_Text_general" },
                    { tag: "close option", dialog: "settingsPage", name: "tavex-ai-lumentrac_Text_closeWindowOption" },
                    { tag: "screenshot", dialog: "settingsPage", name: "tavex-ai-lumentrac_Text_screenshot" },
                    { tag: "occupied space", dialog: "settingsPage", name: "tavex-ai-lumentrac_Text_occupiedSpace" },
                    { tag: "combo box", dialog: "settingsPage", name: "tavex-ai-lumentrac_ComboBox_occupiedSpace" },
                    { tag: "radio label", dialog: "settingsPage", name: "tavex-ai-lumentrac_Text_radioButton" },
                    { tag: "cancel", dialog: "settingsPage", name: "tavex-ai-lumentrac_Button_cancel" },
                    { tag: "delete tip", dialog: "deleteAllDataWindow", name: "tavex-ai-lumentrac_Text_deleteTip" },
                    { tag: "product", dialog: "aboutPage", name: "tavex-ai-lumentrac_Text_lumentrac" },
                    { tag: "support", dialog: "aboutPage", name: "tavex-ai-lumentrac_Text_support" },
                    { tag: "select", dialog: "closeBtnPopUp", name: "tavex-ai-lumentrac_Text_select" },
                    { tag: "tips image", dialog: "timeChangeTip", name: "tavex-ai-lumentrac_Image_tips" },
                    { tag: "warning", dialog: "timeChangeTip", name: "tavex-ai-lumentrac_Text_warning_message" },
                    { tag: "retain", dialog: "timeChangeTip", name: "tavex-ai-lumentrac_Text_action_retain_memory" },
                    { tag: "AI title", dialog: "subsystemUnavailableWindow",
                      name: "tavex-ai-lumentrac_Text_AI_service_unavailable" }]
        }

        function test_namedElementsCarryTheirAccessibleNames(data) {
            createWindow()
            var item = inDialog(dialogs()[data.dialog], data.name)
            compare(item.Accessible.name, data.name)
        }

        function namedItems(item, found) {
            if (item.objectName && item.objectName.indexOf("tavex-ai-lumentrac_") === 0 && item.visible)
                found.push(item)
            for (var i = 0; i < item.children.length; ++i)
                namedItems(item.children[i], found)
            return found
        }

        function test_dialogsFitTheirWindowsAndTheScreen_data() {
            var rows = []
            var all = dialogRows().concat([{ tag: "delete confirmation", dialog: "deleteAllDataWindow" }])
            var sizes = [[1920, 1034], [1280, 720]]
            for (var i = 0; i < all.length; ++i)
                for (var j = 0; j < sizes.length; ++j)
                    rows.push({ tag: all[i].tag + " " + sizes[j][0], dialog: all[i].dialog, w: sizes[j][0],
                                h: sizes[j][1] })
            return rows
        }

        function test_dialogsFitTheirWindowsAndTheScreen(data) {
            createWindow(data.w, data.h)
            var dialog = dialogs()[data.dialog]
            dialog.visible = true
            tryCompare(dialog, "visible", true)
            waitForRendering(dialog.contentItem)
            verify(dialog.width <= data.w && dialog.height <= data.h)
            var items = namedItems(dialog.contentItem, [])
            verify(items.length > 0)
            for (var i = 0; i < items.length; ++i) {
                var r = items[i].mapToItem(dialog.contentItem, 0, 0, items[i].width, items[i].height)
                verify(r.x >= 0 && r.y >= 0 && r.x + r.width <= dialog.width + 1 && r.y + r.height <= dialog.height + 1,
                       items[i].objectName + " outside " + JSON.stringify(r) + " of " + dialog.width + "x" + dialog.height)
            }
            dialog.visible = false
        }
    }
}
