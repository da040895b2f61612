import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// The prompt for PINs and backup passphrases: one obscured field, "Cancel" and "OK".
AppDialog {
    id: dialog
    objectName: "secretPromptDialog"
    readonly property QtObject prompt: SettingsScreen.secretPrompt
    visible: prompt.open
    width: 360
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (prompt.open) prompt.cancel()
    onOpened: {
        field.text = ""
        field.forceActiveFocus()
    }

    header: Label {
        objectName: "secretPromptTitle"
        text: dialog.prompt.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
    }

    TextField {
        id: field
        objectName: "secretPromptField"
        cursorDelegate: TextCursor {}
        width: parent.width
        echoMode: TextInput.Password
        passwordCharacter: "•"
        inputMethodHints: dialog.prompt.numeric ? Qt.ImhDigitsOnly | Qt.ImhSensitiveData : Qt.ImhSensitiveData
        onAccepted: dialog.prompt.submit(text)
    }

    footer: DialogButtonBox {
        Button {
            objectName: "secretPromptCancel"
            text: dialog.prompt.cancelLabel
            flat: true
            onClicked: dialog.prompt.cancel()
        }
        Button {
            objectName: "secretPromptOk"
            text: dialog.prompt.confirmLabel
            flat: true
            onClicked: dialog.prompt.submit(field.text)
        }
    }
}
