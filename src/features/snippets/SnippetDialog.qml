import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// "New snippet" / "Edit snippet".
AppDialog {
    id: dialog
    objectName: "snippetDialog"
    visible: SnippetEditor.open
    width: Math.min(480, parent ? parent.width - 32 : 480)
    closePolicy: Popup.CloseOnEscape
    onClosed: if (SnippetEditor.open) SnippetEditor.cancel()
    onOpened: labelField.input.forceActiveFocus()

    header: Label {
        objectName: "snippetDialogTitle"
        text: SnippetEditor.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        FormField {
            id: labelField
            objectName: "snippetLabel"
            label: "Label"
            text: SnippetEditor.label
            error: SnippetEditor.labelError
            onEdited: text => SnippetEditor.label = text
        }
        Label {
            text: "Command"
            font.pixelSize: 12
            opacity: 0.8
        }
        ScrollView {
            Layout.fillWidth: true
            // Three lines of the command show; more scroll.
            Layout.preferredHeight: commandInput.font.pixelSize * 1.4 * 3 + commandInput.topPadding + commandInput.bottomPadding
            TextArea {
                id: commandInput
                objectName: "snippetCommandInput"
                cursorDelegate: TextCursor {}
                text: SnippetEditor.command
                font.family: "monospace"
                font.pixelSize: 13
                wrapMode: TextEdit.NoWrap
                onTextChanged: if (text !== SnippetEditor.command) SnippetEditor.command = text
            }
        }
        Label {
            objectName: "snippetCommandError"
            visible: SnippetEditor.commandError.length > 0
            text: SnippetEditor.commandError
            color: Theme.colors.error
            font.pixelSize: 12
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "snippetCancel"
            text: "Cancel"
            flat: true
            onClicked: SnippetEditor.cancel()
        }
        Button {
            objectName: "snippetSave"
            text: "Save"
            flat: true
            onClicked: SnippetEditor.save()
        }
    }
}
