import QtQuick
import QtQuick.Controls.Material

// The text cursor of the app's fields, drawn as Material draws it, that blinks only while its field
// has the keyboard focus. Material's own restarts its blink timer whenever the cursor moves, focused
// or not, so a field whose text changes without the focus (a dialog's fields are emptied as it
// closes) blinks unseen for ever and wakes the app twice a second.
Rectangle {
    id: cursor
    readonly property Item field: parent
    readonly property bool shown: field.activeFocus && !field.readOnly && field.selectionStart === field.selectionEnd
    color: field.Material.accentColor
    width: 2
    visible: shown

    Connections {
        target: cursor.field
        // A moving cursor stays on.
        function onCursorPositionChanged() {
            cursor.opacity = 1
            if (blink.running)
                blink.restart()
        }
    }

    Timer {
        id: blink
        running: cursor.shown && interval > 0
        repeat: true
        interval: Qt.styleHints.cursorFlashTime / 2
        onTriggered: cursor.opacity = cursor.opacity ? 0 : 1
        onRunningChanged: cursor.opacity = 1
    }
}
