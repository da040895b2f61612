import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import OtterTerm

// The short message at the bottom of the window; each new message replaces the last one. It lies on
// the overlay so that it shows above an open sheet or dialog, such as the one whose action failed.
Rectangle {
    id: bar
    objectName: "messageBar"
    parent: Overlay.overlay
    z: 100
    property alias text: label.text
    height: visible ? 48 : 0
    visible: false
    color: Theme.colors.inverseSurface

    Label {
        id: label
        objectName: "messageText"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        elide: Text.ElideRight
        color: Theme.colors.inverseOnSurface
    }

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: bar.visible = false
    }

    Connections {
        target: Messages
        function onShown(text) {
            label.text = text
            bar.visible = true
            hideTimer.restart()
        }
    }
}
