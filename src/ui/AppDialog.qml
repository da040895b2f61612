import QtQuick
import QtQuick.Controls
import OtterTerm

// A modal dialog of the app: centred, over a dark scrim.
Dialog {
    modal: true
    anchors.centerIn: Overlay.overlay
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }
}
