import QtQuick
import QtQuick.Controls

// A modal sheet that slides up from the bottom of the window over a dark scrim.
Drawer {
    // How far the sheet reaches into the window at this moment (it slides in and out).
    readonly property real shownHeight: position * height
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }
}
