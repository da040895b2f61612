import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// What "Import from ~/.ssh/config" added and skipped, and why.
AppDialog {
    id: dialog
    objectName: "sshConfigImportSummary"
    visible: SshConfigImport.summaryOpen
    width: Math.min(560, parent ? parent.width - 32 : 560)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: SshConfigImport.closeSummary()

    header: Label {
        text: SshConfigImport.summaryTitle
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
    }

    FormScroll {
        anchors.fill: parent
        Label {
            objectName: "sshConfigImportText"
            text: SshConfigImport.summaryText
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "sshConfigImportClose"
            text: "Close"
            flat: true
            onClicked: SshConfigImport.closeSummary()
        }
    }
}
