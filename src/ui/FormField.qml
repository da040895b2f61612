import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// A dialog's labelled text field with its check text below; the input and the check text are named
// after the field with "Input" and "Error" added.
ColumnLayout {
    id: field
    property alias label: fieldLabel.text
    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias hint: input.placeholderText
    property alias input: input
    property string error
    signal edited(string text)
    spacing: 2
    Layout.fillWidth: true

    Label {
        id: fieldLabel
        font.pixelSize: 12
        opacity: 0.8
    }
    TextField {
        id: input
        objectName: field.objectName + "Input"
        cursorDelegate: TextCursor {}
        Layout.fillWidth: true
        onTextEdited: field.edited(text)
    }
    Label {
        objectName: field.objectName + "Error"
        visible: field.error.length > 0
        text: field.error
        color: Theme.colors.error
        font.pixelSize: 12
    }
}
