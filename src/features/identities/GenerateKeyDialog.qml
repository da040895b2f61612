import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// "Generate key pair": label, key type and, for RSA, the key size.
AppDialog {
    id: dialog
    objectName: "generateKeyDialog"
    readonly property QtObject prompt: IdentityDialogs.generatePrompt
    visible: prompt.open
    width: Math.min(420, parent ? parent.width - 32 : 420)
    closePolicy: Popup.CloseOnEscape
    onClosed: if (prompt.open) prompt.cancel()
    onOpened: labelField.input.forceActiveFocus()

    header: Label {
        objectName: "generateKeyTitle"
        text: dialog.prompt.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        FormField {
            id: labelField
            objectName: "generateLabel"
            label: "Label"
            text: dialog.prompt.label
            onEdited: text => dialog.prompt.label = text
            input.onAccepted: dialog.prompt.submit()
        }
        RowLayout {
            objectName: "keyTypeSwitch"
            spacing: 0
            Layout.fillWidth: true
            Repeater {
                model: dialog.prompt.typeLabels
                Button {
                    required property int index
                    required property string modelData
                    objectName: "keyType_" + modelData
                    text: modelData
                    checkable: true
                    checked: dialog.prompt.typeIndex === index
                    highlighted: checked
                    flat: !checked
                    Layout.fillWidth: true
                    onClicked: dialog.prompt.typeIndex = index
                }
            }
        }
        ColumnLayout {
            spacing: 2
            visible: dialog.prompt.keySizeShown
            Layout.fillWidth: true
            Label {
                text: dialog.prompt.keySizeLabel
                font.pixelSize: 12
                opacity: 0.8
            }
            ComboBox {
                objectName: "keySize"
                model: dialog.prompt.keySizes
                currentIndex: dialog.prompt.keySizes.indexOf(dialog.prompt.keySize)
                onActivated: index => dialog.prompt.keySize = dialog.prompt.keySizes[index]
                Layout.fillWidth: true
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "generateCancel"
            text: dialog.prompt.cancelLabel
            enabled: !dialog.prompt.busy
            flat: true
            onClicked: dialog.prompt.cancel()
        }
        Button {
            id: generateButton
            objectName: "generateSubmit"
            text: dialog.prompt.confirmLabel
            enabled: !dialog.prompt.busy
            flat: true
            onClicked: dialog.prompt.submit()
            contentItem: Item {
                implicitWidth: Math.max(buttonText.implicitWidth, 24)
                implicitHeight: buttonText.implicitHeight
                Label {
                    id: buttonText
                    anchors.centerIn: parent
                    visible: !dialog.prompt.busy
                    text: generateButton.text
                    font.pixelSize: generateButton.font.pixelSize
                    font.weight: Font.Medium
                    // Material writes button texts in capitals.
                    font.capitalization: Font.AllUppercase
                    color: Material.accent
                }
                BusyIndicator {
                    objectName: "generateSpinner"
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    padding: 0
                    visible: dialog.prompt.busy
                    running: visible
                }
            }
        }
    }
}
