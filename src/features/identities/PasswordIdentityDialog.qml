import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// "Password identity": label and login password.
AppDialog {
    id: dialog
    objectName: "passwordIdentityDialog"
    readonly property QtObject prompt: IdentityDialogs.passwordPrompt
    visible: prompt.open
    width: Math.min(400, parent ? parent.width - 32 : 400)
    closePolicy: Popup.CloseOnEscape
    onClosed: if (prompt.open) prompt.cancel()
    onOpened: labelField.input.forceActiveFocus()

    header: Label {
        objectName: "passwordIdentityTitle"
        text: dialog.prompt.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        FormField {
            id: labelField
            objectName: "passwordIdentityLabel"
            label: "Label"
            text: dialog.prompt.label
            error: dialog.prompt.labelError
            onEdited: text => dialog.prompt.label = text
        }
        FormField {
            objectName: "passwordIdentityPassword"
            label: dialog.prompt.passwordLabel
            echoMode: TextInput.Password
            text: dialog.prompt.password
            error: dialog.prompt.passwordError
            onEdited: text => dialog.prompt.password = text
            input.passwordCharacter: "•"
            input.onAccepted: dialog.prompt.submit()
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "passwordIdentityCancel"
            text: dialog.prompt.cancelLabel
            enabled: !dialog.prompt.busy
            flat: true
            onClicked: dialog.prompt.cancel()
        }
        Button {
            objectName: "passwordIdentitySave"
            text: dialog.prompt.confirmLabel
            enabled: !dialog.prompt.busy
            flat: true
            onClicked: dialog.prompt.submit()
        }
    }
}
