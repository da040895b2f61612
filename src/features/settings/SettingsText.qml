import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// A row's title and, when there is one, its subtitle below it.
ColumnLayout {
    property string title
    property string subtitle
    spacing: 2

    Label {
        text: parent.title
        Layout.fillWidth: true
    }
    Label {
        visible: text.length > 0
        text: parent.subtitle
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: Theme.colors.onSurfaceVariant
        Layout.fillWidth: true
    }
}
