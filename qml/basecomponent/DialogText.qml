import QtQuick 2.15
import org.vemo.qqc2style.private 1.0 as StylePrivater

// A text of the dialogs, in the style font and text colour, named by its
// role.
Text {
    property string role

    objectName: "tavex-ai-lumentrac_Text_" + role
    Accessible.name: objectName
    textFormat: Text.PlainText
    color: StylePrivater.StyleHelper.textcolorrole
    font.family: StylePrivater.StyleHelper.font.family
    font.pointSize: StylePrivater.StyleHelper.font.pointSize
}
