import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A page's top bar: a back arrow, the page's title, then the buttons placed inside it.
ToolBar {
    id: bar
    property string title
    default property alias actions: row.data
    signal back

    contentItem: RowLayout {
        id: row
        ToolButton {
            text: "←"
            onClicked: bar.back()
        }
        Label {
            text: bar.title
            font.pixelSize: 20
            Layout.fillWidth: true
        }
    }
}
