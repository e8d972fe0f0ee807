import QtQuick 2.15
import QtQuick.Controls 2.15

// A plain style button of the dialogs, named by its role.
Button {
    property string role

    objectName: "tavex-ai-lumentrac_Button_" + role
    Accessible.name: objectName
}
