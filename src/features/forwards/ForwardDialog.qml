import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// "New port forward": the kind, the listen port and, for local and remote forwards, the target.
AppDialog {
    id: dialog
    objectName: "forwardDialog"
    readonly property QtObject prompt: ForwardsSheet.dialog
    visible: prompt.open
    contentWidth: 400
    closePolicy: Popup.CloseOnEscape
    onClosed: if (prompt.open) prompt.cancel()
    onOpened: listenPortField.input.forceActiveFocus()

    header: Label {
        objectName: "forwardDialogTitle"
        text: dialog.prompt.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        TabBar {
            objectName: "forwardKind"
            currentIndex: dialog.prompt.kind
            onCurrentIndexChanged: dialog.prompt.kind = currentIndex
            Layout.fillWidth: true
            Repeater {
                model: dialog.prompt.kindLabels
                TabButton {
                    objectName: "forwardKind_" + modelData
                    text: modelData
                }
            }
        }
        Label {
            objectName: "forwardExplanation"
            text: dialog.prompt.explanation
            wrapMode: Text.WordWrap
            opacity: 0.8
            Layout.fillWidth: true
            Layout.bottomMargin: 4
        }
        FormField {
            id: listenPortField
            objectName: "forwardListenPort"
            label: dialog.prompt.listenPortLabel
            text: dialog.prompt.listenPort
            error: dialog.prompt.listenPortError
            input.inputMethodHints: Qt.ImhDigitsOnly
            input.onAccepted: dialog.prompt.submit()
            onEdited: text => dialog.prompt.listenPort = text
        }
        FormField {
            objectName: "forwardTargetHost"
            visible: dialog.prompt.targetShown
            label: "Target host"
            text: dialog.prompt.targetHost
            error: dialog.prompt.targetHostError
            input.onAccepted: dialog.prompt.submit()
            onEdited: text => dialog.prompt.targetHost = text
        }
        FormField {
            objectName: "forwardTargetPort"
            visible: dialog.prompt.targetShown
            label: "Target port"
            text: dialog.prompt.targetPort
            error: dialog.prompt.targetPortError
            input.inputMethodHints: Qt.ImhDigitsOnly
            input.onAccepted: dialog.prompt.submit()
            onEdited: text => dialog.prompt.targetPort = text
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "forwardCancel"
            text: dialog.prompt.cancelLabel
            flat: true
            onClicked: dialog.prompt.cancel()
        }
        Button {
            objectName: "forwardStart"
            text: dialog.prompt.confirmLabel
            flat: true
            onClicked: dialog.prompt.submit()
        }
    }
}
