import QtQuick
import QtQuick.Controls
import OtterTerm

// A small drawn icon for a listing row: "folder", "image", "file" or "up".
Item {
    id: icon
    property string kind: "file"
    implicitWidth: 24
    implicitHeight: 24

    Label {
        anchors.centerIn: parent
        visible: icon.kind === "up"
        text: "↑"
        font.pixelSize: 20
    }

    // A folder: a tab over a wider body.
    Rectangle {
        visible: icon.kind === "folder"
        x: 2
        y: 4
        width: 9
        height: 4
        radius: 1
        color: Theme.colors.primary
    }
    Rectangle {
        visible: icon.kind === "folder"
        x: 2
        y: 7
        width: 20
        height: 13
        radius: 2
        color: Theme.colors.primary
    }

    // A page, with a picture's sun and hill for images.
    Rectangle {
        visible: icon.kind === "file" || icon.kind === "image"
        x: 5
        y: 2
        width: 14
        height: 20
        radius: 2
        color: "transparent"
        border.width: 2
        border.color: icon.kind === "image" ? Theme.colors.tertiary : Theme.colors.onSurfaceVariant

        Rectangle {
            visible: icon.kind === "image"
            x: 7
            y: 4
            width: 4
            height: 4
            radius: 2
            color: Theme.colors.tertiary
        }
        Rectangle {
            visible: icon.kind === "image"
            x: 3
            y: 11
            width: 8
            height: 5
            color: Theme.colors.tertiary
        }
        Column {
            visible: icon.kind === "file"
            x: 3
            y: 5
            spacing: 3
            Repeater {
                model: 3
                Rectangle {
                    width: 8
                    height: 1.5
                    color: Theme.colors.onSurfaceVariant
                }
            }
        }
    }
}
