import QtQuick
import QtQuick.Controls
import OtterTerm

// "Delete …?" questions of one screen's confirm prompt; dismissing counts as no.
AppDialog {
    id: dialog
    objectName: "confirmDialog"
    required property QtObject prompt
    visible: prompt.open
    width: 400
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (prompt.open) prompt.answer(false)

    header: Label {
        objectName: "confirmTitle"
        text: dialog.prompt.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
        wrapMode: Text.WordWrap
    }

    Label {
        objectName: "confirmText"
        width: parent.width
        text: dialog.prompt.text
        visible: text.length > 0
        wrapMode: Text.WordWrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: "confirmCancel"
            text: dialog.prompt.cancelLabel
            flat: true
            onClicked: dialog.prompt.answer(false)
        }
        Button {
            objectName: "confirmDelete"
            text: dialog.prompt.confirmLabel
            flat: true
            onClicked: dialog.prompt.answer(true)
        }
    }
}
