import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// The snippet picker: a sheet from the bottom of the window listing the snippets; a row types its
// command into the session, the play button types and runs it.
BottomSheet {
    id: sheet
    objectName: "snippetPicker"
    height: Math.min(content.implicitHeight + 16, parent ? parent.height * 0.6 : 400)
    visible: SnippetPicker.open
    onClosed: SnippetPicker.close()

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 0

        Button {
            id: createFirst
            objectName: "pickerCreateFirst"
            visible: SnippetList.count === 0
            text: "No snippets yet — create one"
            flat: true
            contentItem: RowLayout {
                spacing: 8
                AppIcon {
                    name: "add"
                    size: 18
                    color: Material.accent
                }
                Label {
                    text: createFirst.text
                    color: Material.accent
                }
            }
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 16
            onClicked: SnippetPicker.createFirst()
        }

        ListView {
            objectName: "pickerList"
            visible: SnippetList.count > 0
            model: SnippetList
            clip: true
            implicitHeight: contentHeight
            Layout.fillWidth: true
            Layout.fillHeight: true
            delegate: ItemDelegate {
                id: row
                required property int index
                required property string label
                required property string command
                objectName: "pick_" + label
                width: ListView.view.width
                height: 56
                leftPadding: 16
                onClicked: SnippetPicker.insert(index, false)

                contentItem: RowLayout {
                    spacing: 12
                    AppIcon {
                        name: "code"
                        size: 20
                        color: Material.accent
                    }
                    ColumnLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        Label {
                            text: row.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                        Label {
                            text: row.command
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.pixelSize: 12
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            opacity: 0.7
                            Layout.fillWidth: true
                        }
                    }
                    ToolButton {
                        objectName: "run_" + row.label
                        icon.name: "run"
                        display: AbstractButton.IconOnly
                        ToolTip.visible: hovered
                        ToolTip.text: "Insert and run"
                        Accessible.name: "Insert and run"
                        onClicked: SnippetPicker.insert(row.index, true)
                    }
                }
            }
        }
    }
}
