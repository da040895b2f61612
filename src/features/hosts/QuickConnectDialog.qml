import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// Connects to a host that is not saved, with a password or a private key; can save it too.
AppDialog {
    id: dialog
    objectName: "quickConnect"
    visible: QuickConnect.open
    width: Math.min(480, parent ? parent.width - 32 : 480)
    closePolicy: Popup.CloseOnEscape
    onClosed: if (QuickConnect.open) QuickConnect.cancel()
    onOpened: hostField.input.forceActiveFocus()

    header: Label {
        text: QuickConnect.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
    }

    ScrollView {
        anchors.fill: parent
        implicitHeight: Math.min(contentHeight, 480)
        ColumnLayout {
            width: dialog.availableWidth
            spacing: 8
            FormField {
                id: hostField
                objectName: "quickHost"
                label: "Host"
                text: QuickConnect.host
                error: QuickConnect.hostError
                onEdited: text => QuickConnect.host = text
            }
            FormField {
                objectName: "quickPort"
                label: "Port"
                text: QuickConnect.port
                error: QuickConnect.portError
                onEdited: text => QuickConnect.port = text
            }
            FormField {
                objectName: "quickUsername"
                label: "Username"
                text: QuickConnect.username
                error: QuickConnect.usernameError
                onEdited: text => QuickConnect.username = text
            }
            RowLayout {
                RadioButton {
                    objectName: "quickUsePassword"
                    text: "Password"
                    checked: !QuickConnect.useKey
                    onToggled: if (checked) QuickConnect.useKey = false
                }
                RadioButton {
                    objectName: "quickUseKey"
                    text: "Private key"
                    checked: QuickConnect.useKey
                    onToggled: if (checked) QuickConnect.useKey = true
                }
            }
            FormField {
                objectName: "quickPassword"
                visible: !QuickConnect.useKey
                label: "Password"
                echoMode: TextInput.Password
                text: QuickConnect.password
                onEdited: text => QuickConnect.password = text
            }
            ColumnLayout {
                visible: QuickConnect.useKey
                Layout.fillWidth: true
                Label {
                    text: "Private key"
                    font.pixelSize: 12
                    opacity: 0.8
                }
                TextArea {
                    objectName: "quickPrivateKey"
                    placeholderText: QuickConnect.privateKeyHint
                    text: QuickConnect.privateKey
                    font.family: "monospace"
                    font.pixelSize: 11
                    wrapMode: TextEdit.WrapAnywhere
                    onTextChanged: if (text !== QuickConnect.privateKey) QuickConnect.privateKey = text
                    Layout.fillWidth: true
                    Layout.preferredHeight: 110
                }
                Label {
                    visible: text.length > 0
                    text: QuickConnect.privateKeyError
                    color: Theme.colors.error
                    font.pixelSize: 12
                }
                FormField {
                    objectName: "quickPassphrase"
                    label: "Passphrase (optional)"
                    echoMode: TextInput.Password
                    text: QuickConnect.passphrase
                    onEdited: text => QuickConnect.passphrase = text
                }
            }
            CheckBox {
                objectName: "quickSaveHost"
                text: "Save as host"
                checked: QuickConnect.saveHost
                onToggled: QuickConnect.saveHost = checked
            }
            FormField {
                objectName: "quickLabel"
                visible: QuickConnect.saveHost
                label: "Label"
                text: QuickConnect.hostLabel
                error: QuickConnect.hostLabelError
                onEdited: text => QuickConnect.hostLabel = text
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "quickCancel"
            text: "Cancel"
            flat: true
            onClicked: QuickConnect.cancel()
        }
        Button {
            objectName: "quickConnectButton"
            text: "Connect"
            flat: true
            onClicked: QuickConnect.connectNow()
        }
    }
}
