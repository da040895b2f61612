import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// "Import private key": label, the key text (pasted or from a file) and its passphrase.
AppDialog {
    id: dialog
    objectName: "importKeyDialog"
    readonly property QtObject prompt: IdentityDialogs.importPrompt
    visible: prompt.open
    width: Math.min(520, parent ? parent.width - 32 : 520)
    closePolicy: Popup.CloseOnEscape
    onClosed: if (prompt.open) prompt.cancel()
    onOpened: labelField.input.forceActiveFocus()

    header: Label {
        objectName: "importKeyTitle"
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
            objectName: "importLabel"
            label: "Label"
            text: dialog.prompt.label
            error: dialog.prompt.labelError
            onEdited: text => dialog.prompt.label = text
        }
        RowLayout {
            Layout.fillWidth: true
            Label {
                text: dialog.prompt.privateKeyLabel
                font.pixelSize: 12
                opacity: 0.8
                Layout.fillWidth: true
            }
            Button {
                objectName: "importChooseFile"
                text: dialog.prompt.chooseFileLabel
                flat: true
                enabled: !dialog.prompt.busy
                onClicked: dialog.prompt.chooseFile()
            }
        }
        ScrollView {
            Layout.fillWidth: true
            // Four lines of the key show; more scroll.
            Layout.preferredHeight: keyInput.font.pixelSize * 1.4 * 4 + keyInput.topPadding + keyInput.bottomPadding
            TextArea {
                id: keyInput
                objectName: "importKeyInput"
                cursorDelegate: TextCursor {}
                text: dialog.prompt.privateKey
                placeholderText: dialog.prompt.privateKeyHint
                font.family: "monospace"
                font.pointSize: 12
                wrapMode: TextEdit.NoWrap
                onTextChanged: if (text !== dialog.prompt.privateKey) dialog.prompt.privateKey = text
            }
        }
        Label {
            objectName: "importKeyError"
            visible: text.length > 0
            text: dialog.prompt.privateKeyError
            textFormat: Text.PlainText
            color: Theme.colors.error
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        FormField {
            objectName: "importPassphrase"
            label: dialog.prompt.passphraseLabel
            echoMode: TextInput.Password
            text: dialog.prompt.passphrase
            error: dialog.prompt.passphraseError
            onEdited: text => dialog.prompt.passphrase = text
            input.passwordCharacter: "•"
            input.onAccepted: dialog.prompt.submit()
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "importCancel"
            text: dialog.prompt.cancelLabel
            enabled: !dialog.prompt.busy
            flat: true
            onClicked: dialog.prompt.cancel()
        }
        Button {
            objectName: "importSubmit"
            text: dialog.prompt.confirmLabel
            enabled: !dialog.prompt.busy
            flat: true
            onClicked: dialog.prompt.submit()
        }
    }
}
