import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// "Add host" / "Edit host".
AppDialog {
    id: dialog
    objectName: "hostEditor"
    visible: HostEditor.open
    width: Math.min(480, parent ? parent.width - 32 : 480)
    closePolicy: Popup.CloseOnEscape
    onClosed: if (HostEditor.open) HostEditor.cancel()
    onOpened: labelField.input.forceActiveFocus()

    header: Label {
        objectName: "hostEditorTitle"
        text: HostEditor.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
    }

    ScrollView {
        anchors.fill: parent
        implicitHeight: Math.min(contentHeight, 460)
        ColumnLayout {
            width: dialog.availableWidth
            spacing: 8
            FormField {
                id: labelField
                objectName: "editorLabel"
                label: "Label"
                text: HostEditor.label
                error: HostEditor.labelError
                onEdited: text => HostEditor.label = text
            }
            FormField {
                objectName: "editorHost"
                label: "Host"
                text: HostEditor.host
                error: HostEditor.hostError
                onEdited: text => HostEditor.host = text
            }
            FormField {
                objectName: "editorPort"
                label: "Port"
                text: HostEditor.port
                error: HostEditor.portError
                onEdited: text => HostEditor.port = text
            }
            FormField {
                objectName: "editorUsername"
                label: "Username"
                text: HostEditor.username
                error: HostEditor.usernameError
                onEdited: text => HostEditor.username = text
            }
            Label {
                text: "Identity"
                font.pixelSize: 12
                opacity: 0.8
            }
            ComboBox {
                objectName: "editorIdentity"
                model: HostEditor.identityChoices
                currentIndex: HostEditor.identityIndex
                onActivated: index => HostEditor.identityIndex = index
                Layout.fillWidth: true
            }
            Label {
                text: "Jump host"
                font.pixelSize: 12
                opacity: 0.8
            }
            ComboBox {
                objectName: "editorJump"
                model: HostEditor.jumpChoices
                currentIndex: HostEditor.jumpIndex
                onActivated: index => HostEditor.jumpIndex = index
                Layout.fillWidth: true
            }
            Label {
                text: HostEditor.groupDropdown.label
                font.pixelSize: 12
                opacity: 0.8
            }
            ComboBox {
                objectName: "editorGroup"
                model: HostEditor.groupDropdown.entries
                currentIndex: HostEditor.groupDropdown.currentIndex
                onActivated: index => HostEditor.groupDropdown.choose(index)
                Layout.fillWidth: true
            }
            CheckBox {
                objectName: "editorMosh"
                text: "Use Mosh"
                checked: HostEditor.useMosh
                onToggled: HostEditor.useMosh = checked
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "editorCancel"
            text: "Cancel"
            flat: true
            onClicked: HostEditor.cancel()
        }
        Button {
            objectName: "editorSave"
            text: "Save"
            flat: true
            enabled: !HostEditor.saving
            onClicked: HostEditor.save()
        }
    }
}
