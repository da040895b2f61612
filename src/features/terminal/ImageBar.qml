import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// The session's images as thumbnails below the terminal, oldest first; no space without images.
Rectangle {
    id: bar
    property QtObject images
    signal openRequested(int index)
    readonly property int count: thumbnails.count
    visible: imageList.count > 0
    implicitHeight: visible ? 68 : 0
    color: Theme.colors.surfaceContainer

    SessionImagesModel {
        id: imageList
        images: bar.images
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 8

        Label {
            text: "▣"
            font.pixelSize: 20
            opacity: 0.7
        }

        ListView {
            id: thumbnails
            objectName: "imageThumbnails"
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            model: imageList
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.alignment: Qt.AlignVCenter

            delegate: Item {
                objectName: "imageThumbnail" + index
                width: 52
                height: 52
                ToolTip.visible: hover.hovered
                ToolTip.text: model.toolTip
                ToolTip.delay: 500

                EncodedImage {
                    id: thumbnail
                    anchors.fill: parent
                    bytes: model.bytes
                    decodeWidth: 160
                    cropToFill: true
                    radius: 4
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: Theme.colors.surfaceContainerHighest
                    visible: thumbnail.status === EncodedImage.Failed
                    Label {
                        anchors.centerIn: parent
                        text: "⚠"
                        font.pixelSize: 20
                        opacity: 0.7
                    }
                }
                HoverHandler {
                    id: hover
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: bar.openRequested(index)
                }
            }
        }

        CommandButton {
            objectName: "clearImages"
            text: "✕"
            tip: "Clear images"
            onClicked: imageList.clear()
        }
    }
}
