import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// Asks whether to trust an unknown or changed host key; it does not close on an outside click,
// and closing it without an answer rejects the key.
AppDialog {
    id: dialog
    objectName: "hostKeyDialog"
    readonly property QtObject prompt: Prompts.hostKeyPrompt
    readonly property var glyphs: ({
            "warning": "⚠",
            "key": "⚷"
        })
    visible: prompt.open
    closePolicy: Popup.CloseOnEscape
    width: Math.min(560, parent ? parent.width - 48 : 560)
    onClosed: if (prompt.open) prompt.answer(false)

    header: RowLayout {
        spacing: 12
        Label {
            objectName: "hostKeyIcon"
            text: dialog.glyphs[dialog.prompt.icon] || ""
            color: dialog.prompt.keyChanged ? Material.color(Material.Red) : Material.foreground
            font.pixelSize: 24
            Layout.leftMargin: 24
            Layout.topMargin: 20
        }
        Label {
            objectName: "hostKeyTitle"
            text: dialog.prompt.title
            font.pixelSize: 20
            font.bold: dialog.prompt.keyChanged
            Layout.topMargin: 20
            Layout.fillWidth: true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        Label {
            objectName: "hostKeyWarning"
            text: dialog.prompt.warning
            visible: text.length > 0
            color: Material.color(Material.Red)
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Label {
            objectName: "hostKeyAddress"
            text: dialog.prompt.address
        }
        TextEdit {
            objectName: "hostKeyDetails"
            text: dialog.prompt.details
            readOnly: true
            selectByMouse: true
            font.family: "monospace"
            font.pixelSize: 12
            color: Material.foreground
            wrapMode: TextEdit.WrapAnywhere
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "hostKeyReject"
            text: dialog.prompt.rejectLabel
            flat: true
            onClicked: dialog.prompt.answer(false)
        }
        Button {
            objectName: "hostKeyAccept"
            text: dialog.prompt.acceptLabel
            flat: true
            onClicked: dialog.prompt.answer(true)
        }
    }
}
