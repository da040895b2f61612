import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// Connects to a host that is not saved, with a password or a private key; can save it too. Enter
// in a one-line field connects (when the checks pass); Escape cancels.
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

    FormScroll {
        objectName: "quickConnectForm"
        anchors.fill: parent
        Keys.onReturnPressed: QuickConnect.connectNow()
        Keys.onEnterPressed: QuickConnect.connectNow()

        Row {
            id: addressRow
            spacing: 12
            Layout.fillWidth: true
            FormField {
                id: hostField
                objectName: "quickHost"
                label: "Host"
                hint: "address or ~/.ssh/config alias"
                text: QuickConnect.host
                error: QuickConnect.hostError
                onEdited: text => QuickConnect.host = text
                width: (addressRow.width - addressRow.spacing) * 3 / 4
            }
            FormField {
                objectName: "quickPort"
                label: "Port"
                text: QuickConnect.port
                error: QuickConnect.portError
                input.inputMethodHints: Qt.ImhDigitsOnly
                onEdited: text => QuickConnect.port = text
                width: (addressRow.width - addressRow.spacing) / 4
            }
        }
        FormField {
            objectName: "quickUsername"
            label: "Username"
            text: QuickConnect.username
            error: QuickConnect.usernameError
            onEdited: text => QuickConnect.username = text
        }
        TabBar {
            objectName: "quickAuthChoice"
            currentIndex: QuickConnect.useKey ? 1 : 0
            Layout.fillWidth: true
            TabButton {
                objectName: "quickUsePassword"
                text: "Password"
                onClicked: QuickConnect.useKey = false
            }
            TabButton {
                objectName: "quickUseKey"
                text: "Private key"
                onClicked: QuickConnect.useKey = true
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
                text: "Private key (PEM)"
                font.pixelSize: 12
                opacity: 0.8
            }
            TextArea {
                objectName: "quickPrivateKey"
                cursorDelegate: TextCursor {}
                placeholderText: QuickConnect.privateKeyHint
                text: QuickConnect.privateKey
                font.family: "monospace"
                font.pointSize: 12
                wrapMode: TextEdit.WrapAnywhere
                // Four lines of the monospaced font plus the field's own padding.
                Layout.preferredHeight: fontMetrics.lineSpacing * 4 + topPadding + bottomPadding
                Layout.fillWidth: true
                Accessible.name: "Private key (PEM)"
                onTextChanged: if (text !== QuickConnect.privateKey) QuickConnect.privateKey = text
                FontMetrics {
                    id: fontMetrics
                    font.family: "monospace"
                    font.pointSize: 12
                }
            }
            Label {
                visible: text.length > 0
                text: QuickConnect.privateKeyError
                color: Theme.colors.error
                font.pixelSize: 12
            }
            FormField {
                objectName: "quickPassphrase"
                label: "Key passphrase (optional)"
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
            leftPadding: 0
        }
        FormField {
            objectName: "quickLabel"
            visible: QuickConnect.saveHost
            label: "Host label"
            text: QuickConnect.hostLabel
            error: QuickConnect.hostLabelError
            onEdited: text => QuickConnect.hostLabel = text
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
