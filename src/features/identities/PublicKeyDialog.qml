import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// A generated key's public-key line, to copy into a server's authorized keys.
AppDialog {
    id: dialog
    objectName: "publicKeyDialog"
    readonly property QtObject prompt: IdentityDialogs.publicKeyPrompt
    visible: prompt.open
    width: Math.min(560, parent ? parent.width - 32 : 560)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (prompt.open) prompt.dismiss()

    header: Label {
        objectName: "publicKeyTitle"
        text: dialog.prompt.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
        elide: Text.ElideRight
    }

    TextEdit {
        objectName: "publicKeyText"
        width: parent.width
        text: dialog.prompt.publicKey
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        font.family: "monospace"
        font.pointSize: 12
        color: Theme.colors.onSurface
        selectionColor: Theme.colors.primary
        selectedTextColor: Theme.colors.onPrimary
    }

    footer: DialogButtonBox {
        Button {
            objectName: "publicKeyCopy"
            text: dialog.prompt.copyLabel
            flat: true
            onClicked: dialog.prompt.copy()
        }
        Button {
            objectName: "publicKeyClose"
            text: dialog.prompt.closeLabel
            flat: true
            onClicked: dialog.prompt.dismiss()
        }
    }
}
