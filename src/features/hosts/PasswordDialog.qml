import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// Asks for the password of a host without an identity; closing it any other way answers none.
AppDialog {
    id: dialog
    objectName: "passwordDialog"
    property int requestId: -1
    property bool answered: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: 380

    function ask(id, prompt) {
        requestId = id
        answered = false
        title = prompt.title
        fieldLabel.text = prompt.fieldLabel
        cancelButton.text = prompt.cancelLabel
        connectButton.text = prompt.confirmLabel
        field.text = ""
        open()
        field.forceActiveFocus()
    }

    function answer(given) {
        if (answered)
            return
        answered = true
        const password = given ? field.text : ""
        field.clear() // the typed password is not kept once answered
        Prompts.answerPassword(requestId, given, password)
        close()
    }

    header: Label {
        objectName: "passwordTitle"
        text: dialog.title
        font.pixelSize: 20
        padding: 24
        bottomPadding: 0
        elide: Text.ElideRight
    }

    ColumnLayout {
        anchors.fill: parent
        Label {
            id: fieldLabel
        }
        TextField {
            id: field
            objectName: "passwordField"
            echoMode: TextInput.Password
            passwordCharacter: "•"
            Layout.fillWidth: true
            onAccepted: dialog.answer(true)
        }
    }

    footer: DialogButtonBox {
        Button {
            id: cancelButton
            objectName: "passwordCancel"
            flat: true
            onClicked: dialog.answer(false)
        }
        Button {
            id: connectButton
            objectName: "passwordConnect"
            flat: true
            onClicked: dialog.answer(true)
        }
    }

    onClosed: answer(false)
}
