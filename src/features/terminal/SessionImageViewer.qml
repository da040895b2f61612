import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Window
import OtterTerm

// A session's images one at a time: the title bar with navigation and "Save as…", the picture with
// pan and zoom, and the caption. Escape closes it; the arrow keys step through the images.
FocusScope {
    id: viewer
    property QtObject images
    property alias index: controller.index
    readonly property alias controller: controller
    signal closeRequested

    ImageViewerController {
        id: controller
        images: viewer.images
        areaSize: Qt.size(area.width, area.height)
        devicePixelRatio: Screen.devicePixelRatio
    }

    Keys.onEscapePressed: viewer.closeRequested()
    Keys.onLeftPressed: controller.step(-1)
    Keys.onRightPressed: controller.step(1)

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            Material.background: Theme.colors.surfaceContainer
            Material.foreground: Theme.colors.onSurface

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                spacing: 0

                Label {
                    objectName: "imageTitle"
                    text: controller.title
                    elide: Text.ElideRight
                    font.pixelSize: 16
                    Layout.fillWidth: true
                }
                CommandButton {
                    objectName: "previousImage"
                    visible: controller.count > 1
                    text: "‹"
                    tip: "Previous image"
                    onClicked: controller.step(-1)
                }
                Label {
                    objectName: "imagePosition"
                    visible: controller.count > 1
                    text: controller.position
                }
                CommandButton {
                    objectName: "nextImage"
                    visible: controller.count > 1
                    text: "›"
                    tip: "Next image"
                    onClicked: controller.step(1)
                }
                ToolButton {
                    objectName: "saveImage"
                    text: "Save as…"
                    enabled: controller.count > 0
                    onClicked: ImageSaver.saveImage(viewer.images, controller.shownIndex)
                }
                CommandButton {
                    objectName: "closeViewer"
                    text: "✕"
                    tip: "Close"
                    onClicked: viewer.closeRequested()
                }
            }
        }

        Item {
            id: area
            objectName: "pictureArea"
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true

            EncodedImage {
                id: picture
                objectName: "picture"
                visible: controller.readable
                bytes: controller.readable ? controller.bytes : ""
                decodeWidth: controller.decodeWidth
                x: controller.pictureRect.x
                y: controller.pictureRect.y
                width: controller.pictureRect.width
                height: controller.pictureRect.height
            }

            BusyIndicator {
                anchors.centerIn: parent
                running: picture.status === EncodedImage.Loading
            }

            Label {
                objectName: "noImages"
                anchors.centerIn: parent
                visible: controller.count === 0
                text: "No images in this session"
            }

            Column {
                objectName: "brokenImage"
                anchors.centerIn: parent
                spacing: 8
                visible: controller.count > 0 && (!controller.readable || picture.status === EncodedImage.Failed)
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "⚠"
                    font.pixelSize: 40
                    opacity: 0.7
                }
                Label {
                    text: "This image could not be decoded"
                }
            }

            WheelHandler {
                onWheel: event => controller.zoomAt(Math.pow(2, event.angleDelta.y / 480), Qt.point(event.x, event.y))
            }
            PinchHandler {
                target: null
                property real lastScale: 1
                onActiveChanged: lastScale = 1
                onActiveScaleChanged: {
                    controller.zoomAt(activeScale / lastScale, centroid.position)
                    lastScale = activeScale
                }
            }
            DragHandler {
                target: null
                property point last
                onActiveChanged: last = Qt.point(0, 0)
                onTranslationChanged: {
                    controller.panBy(Qt.point(translation.x - last.x, translation.y - last.y))
                    last = Qt.point(translation.x, translation.y)
                }
            }
            TapHandler {
                onDoubleTapped: eventPoint => controller.toggleZoom(eventPoint.position)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: caption.implicitHeight + 12
            color: Theme.colors.surfaceContainerHigh
            visible: controller.count > 0
            Label {
                id: caption
                objectName: "imageCaption"
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 16
                text: controller.caption
                font.pixelSize: 12
                opacity: 0.8
            }
        }
    }
}
