import QtQuick
import QtQuick.Controls
import OtterTerm

// The image viewer over the window, 24 units from its edges; `show` opens it on an image.
Popup {
    id: dialog
    property QtObject images
    readonly property alias viewer: viewer
    parent: Overlay.overlay
    modal: true
    x: 24
    y: 24
    width: parent ? parent.width - 48 : 0
    height: parent ? parent.height - 48 : 0
    padding: 0
    clip: true
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    function show(index) {
        viewer.index = index
        open()
        viewer.forceActiveFocus()
    }

    SessionImageViewer {
        id: viewer
        objectName: "imageViewer"
        anchors.fill: parent
        images: dialog.images
        onCloseRequested: dialog.close()
    }
}
