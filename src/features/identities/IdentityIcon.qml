import QtQuick
import QtQuick.Controls.Material

// A key for key identities, a masked field for passwords; drawn, as the app's fonts hold no such
// glyphs.
Item {
    property bool key: true
    implicitWidth: 24
    implicitHeight: 24

    Item {
        anchors.fill: parent
        visible: parent.key
        Rectangle {
            x: 1
            y: 7
            width: 10
            height: 10
            radius: 5
            color: "transparent"
            border.width: 2
            border.color: Material.accent
        }
        Rectangle {
            x: 10
            y: 11
            width: 13
            height: 2
            color: Material.accent
        }
        Rectangle {
            x: 17
            y: 12
            width: 2
            height: 5
            color: Material.accent
        }
        Rectangle {
            x: 21
            y: 12
            width: 2
            height: 4
            color: Material.accent
        }
    }

    Rectangle {
        anchors.centerIn: parent
        visible: !parent.key
        width: 22
        height: 12
        radius: 3
        color: "transparent"
        border.width: 2
        border.color: Material.accent
        Row {
            anchors.centerIn: parent
            spacing: 2
            Repeater {
                model: 3
                Rectangle {
                    width: 3
                    height: 3
                    radius: 1.5
                    color: Material.accent
                }
            }
        }
    }
}
