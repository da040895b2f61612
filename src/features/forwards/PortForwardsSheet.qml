import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// The port forwards of the shown session: a sheet from the bottom of the window with a row per
// active forward and its stop button, and "Add" for a new one.
BottomSheet {
    id: sheet
    objectName: "forwardsSheet"
    height: Math.min(content.implicitHeight + 16, parent ? parent.height * 0.6 : 400)
    visible: ForwardsSheet.open
    onClosed: ForwardsSheet.close()

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Label {
                    text: "Port forwards"
                    font.pixelSize: 20
                }
                Label {
                    objectName: "forwardsSessionTitle"
                    text: ForwardsSheet.sessionTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    opacity: 0.7
                    Layout.fillWidth: true
                }
            }
            Button {
                objectName: "forwardsAdd"
                text: "Add"
                flat: true
                onClicked: ForwardsSheet.add()
            }
        }

        Label {
            objectName: "forwardsEmpty"
            visible: ForwardsSheet.forwards.length === 0
            text: "No active forwards"
            opacity: 0.7
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 24
        }

        ListView {
            objectName: "forwardsList"
            visible: ForwardsSheet.forwards.length > 0
            model: ForwardsSheet.forwards
            clip: true
            implicitHeight: contentHeight
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            delegate: Item {
                id: row
                required property int index
                required property var modelData
                objectName: "forward_" + index
                width: ListView.view.width
                height: 56

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 8
                    spacing: 16
                    Label {
                        text: row.modelData.icon
                        font.pixelSize: 20
                        color: Material.accent
                        horizontalAlignment: Text.AlignHCenter
                        Layout.preferredWidth: 24
                    }
                    Label {
                        objectName: "forwardText_" + row.index
                        text: row.modelData.text
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                    ToolButton {
                        objectName: "forwardStop_" + row.index
                        icon.name: "stop"
                        display: AbstractButton.IconOnly
                        ToolTip.visible: hovered
                        ToolTip.text: "Stop forward"
                        Accessible.name: "Stop forward"
                        onClicked: ForwardsSheet.stop(row.index)
                    }
                }
            }
        }
    }
}
