import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// Asks for the password of a host without an identity; closing it any other way answers none.
AppDialog {
    id: dialog
    objectName: "passwordDialog"
    readonly property QtObject prompt: Prompts.passwordPrompt
    visible: prompt.open
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: 380
    onClosed: if (prompt.open) prompt.cancel()
    onOpened: field.forceActiveFocus()

    header: Label {
        objectName: "passwordTitle"
        text: dialog.prompt.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
        elide: Text.ElideRight
    }

    ColumnLayout {
        anchors.fill: parent
        Label {
            text: dialog.prompt.fieldLabel
        }
        TextField {
            id: field
            objectName: "passwordField"
            cursorDelegate: TextCursor {}
            echoMode: TextInput.Password
            passwordCharacter: "•"
            text: dialog.prompt.text
            onTextEdited: dialog.prompt.text = text
            onAccepted: dialog.prompt.submit()
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "passwordCancel"
            text: dialog.prompt.cancelLabel
            flat: true
            onClicked: dialog.prompt.cancel()
        }
        Button {
            objectName: "passwordConnect"
            text: dialog.prompt.confirmLabel
            flat: true
            onClicked: dialog.prompt.submit()
        }
    }
}
