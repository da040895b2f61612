import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// The group name prompt ("New group", "Rename group").
AppDialog {
    id: dialog
    objectName: "namePromptDialog"
    readonly property QtObject prompt: HostDialogs.namePrompt
    visible: prompt.open
    width: 360
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (prompt.open) prompt.cancel()
    onOpened: field.forceActiveFocus()

    header: Label {
        objectName: "namePromptTitle"
        text: dialog.prompt.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2
        Label {
            text: "Name"
            font.pixelSize: 12
            opacity: 0.8
        }
        TextField {
            id: field
            objectName: "namePromptField"
            cursorDelegate: TextCursor {}
            placeholderText: dialog.prompt.hint
            text: dialog.prompt.text
            onTextEdited: dialog.prompt.text = text
            onAccepted: dialog.prompt.submit()
            Accessible.name: "Name"
            Layout.fillWidth: true
        }
        Label {
            objectName: "namePromptError"
            visible: text.length > 0
            text: dialog.prompt.error
            color: Theme.colors.error
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "namePromptCancel"
            text: dialog.prompt.cancelLabel
            flat: true
            onClicked: dialog.prompt.cancel()
        }
        Button {
            objectName: "namePromptSave"
            text: dialog.prompt.confirmLabel
            flat: true
            onClicked: dialog.prompt.submit()
        }
    }
}
