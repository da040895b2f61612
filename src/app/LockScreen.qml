import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// Shown instead of the home window while the app is locked.
Rectangle {
    id: screen
    objectName: "lockScreen"
    readonly property QtObject lock: Gate.lockScreen
    color: Theme.colors.surface

    Connections {
        target: screen.lock
        function onClearCountChanged() {
            pin.text = ""
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(280, parent.width - 32)
        spacing: 12

        Label {
            text: "🔒"
            font.pixelSize: 48
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "OtterTerm is locked"
            font.pixelSize: 20
            Layout.alignment: Qt.AlignHCenter
        }
        TextField {
            id: pin
            objectName: "lockPinField"
            cursorDelegate: TextCursor {}
            placeholderText: "PIN"
            echoMode: TextInput.Password
            passwordCharacter: "•"
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
            horizontalAlignment: TextInput.AlignHCenter
            focus: true
            onAccepted: screen.lock.submit(text)
            Layout.fillWidth: true
            Component.onCompleted: forceActiveFocus()
        }
        Label {
            objectName: "lockError"
            visible: text.length > 0
            text: screen.lock.error
            color: Theme.colors.error
            Layout.alignment: Qt.AlignHCenter
        }
        Button {
            objectName: "unlockButton"
            text: "Unlock"
            enabled: !screen.lock.busy
            highlighted: true
            onClicked: screen.lock.submit(pin.text)
            Layout.fillWidth: true
        }
        Button {
            objectName: "biometricUnlockButton"
            visible: screen.lock.offerBiometrics
            text: "Unlock with biometrics"
            flat: true
            onClicked: screen.lock.tryBiometrics()
            Layout.fillWidth: true
        }
    }
}
