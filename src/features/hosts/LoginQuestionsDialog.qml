import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// Asks the server's keyboard-interactive questions (a one-time code, a second factor). The texts are
// the server's, so they are shown as plain text. It does not close on an outside click; closing it
// any other way cancels the login.
AppDialog {
    id: dialog
    objectName: "loginQuestionsDialog"
    readonly property QtObject prompt: Prompts.loginQuestionsPrompt
    visible: prompt.open
    closePolicy: Popup.CloseOnEscape
    width: Math.min(460, parent ? parent.width - 48 : 460)
    onClosed: if (prompt.open) prompt.cancel()
    onOpened: {
        const first = fields.itemAt(0);
        if (first)
            first.input.forceActiveFocus();
    }

    header: ColumnLayout {
        spacing: 4
        Label {
            objectName: "loginQuestionsTitle"
            text: dialog.prompt.title
            font.pixelSize: 20
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 24
        }
        Label {
            objectName: "loginQuestionsName"
            text: dialog.prompt.name
            textFormat: Text.PlainText
            visible: text.length > 0
            font.bold: true
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        Label {
            objectName: "loginQuestionsInstruction"
            text: dialog.prompt.instruction
            textFormat: Text.PlainText
            visible: text.length > 0
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Repeater {
            id: fields
            model: dialog.prompt.questions
            delegate: ColumnLayout {
                id: question
                required property var modelData
                required property int index
                readonly property alias input: field
                spacing: 2
                Layout.fillWidth: true
                Label {
                    objectName: "loginQuestionText" + question.index
                    text: question.modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                TextField {
                    id: field
                    objectName: "loginQuestionField" + question.index
                    cursorDelegate: TextCursor {}
                    echoMode: question.modelData.echo ? TextInput.Normal : TextInput.Password
                    passwordCharacter: "•"
                    text: dialog.prompt.answers[question.index] ?? ""
                    onTextEdited: dialog.prompt.setAnswer(question.index, text)
                    onAccepted: dialog.prompt.submit()
                    Layout.fillWidth: true
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "loginQuestionsCancel"
            text: dialog.prompt.cancelLabel
            flat: true
            onClicked: dialog.prompt.cancel()
        }
        Button {
            objectName: "loginQuestionsContinue"
            text: dialog.prompt.confirmLabel
            flat: true
            onClicked: dialog.prompt.submit()
        }
    }
}
