import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// A question with one text field ("New folder", "Rename").
AppDialog {
    id: dialog
    objectName: "textPromptDialog"
    property QtObject prompt
    visible: prompt.open
    width: 360
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (prompt.open) prompt.cancel()
    onOpened: {
        field.forceActiveFocus()
        field.selectAll()
    }

    header: Label {
        objectName: "textPromptTitle"
        text: dialog.prompt.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
    }

    ColumnLayout {
        anchors.fill: parent
        Label {
            objectName: "textPromptLabel"
            text: dialog.prompt.fieldLabel
            font.pixelSize: 12
            opacity: 0.8
        }
        TextField {
            id: field
            objectName: "textPromptField"
            cursorDelegate: TextCursor {}
            text: dialog.prompt.text
            onTextEdited: dialog.prompt.text = text
            onAccepted: dialog.prompt.submit()
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "textPromptCancel"
            text: "Cancel"
            flat: true
            onClicked: dialog.prompt.cancel()
        }
        Button {
            objectName: "textPromptOk"
            text: "OK"
            flat: true
            onClicked: dialog.prompt.submit()
        }
    }
}
