import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A settings row with a switch. The switch shows `on`; a click asks for the change through
// switched(), so a change that is refused or cancelled leaves the switch as it was.
SwitchDelegate {
    id: row
    property string subtitle
    property bool on
    signal switched(bool on)
    checked: on
    onToggled: {
        const wanted = checked
        checked = Qt.binding(() => row.on)
        row.switched(wanted)
    }
    Layout.fillWidth: true

    // The indicator is drawn over the right padding of the content; leave room for it.
    contentItem: Item {
        implicitHeight: label.implicitHeight
        implicitWidth: label.implicitWidth + row.indicator.width + row.spacing
        SettingsText {
            id: label
            title: row.text
            subtitle: row.subtitle
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: row.indicator.width + row.spacing
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
