import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// The snippets list: compact rows in the sidebar, full-size rows on the Snippets page.
Item {
    id: root
    property bool compact: false

    BusyIndicator {
        anchors.centerIn: parent
        visible: SnippetList.loading
        running: visible
    }

    Label {
        objectName: "snippetsError"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: SnippetList.errorText.length > 0
        text: SnippetList.errorText
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }

    Label {
        objectName: "snippetsEmpty"
        anchors.centerIn: parent
        visible: !SnippetList.loading && SnippetList.errorText.length === 0 && SnippetList.count === 0
        text: SnippetList.emptyText
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        opacity: 0.7
    }

    KeyboardList {
        id: list
        objectName: "snippetsList"
        anchors.fill: parent
        clip: true
        visible: SnippetList.count > 0
        model: SnippetList
        onActivated: index => SnippetList.edit(index)
        onRemoveRequested: index => SnippetList.remove(index)
        onMenuRequested: index => list.itemAtIndex(index).openMenu()
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string label
            required property string command
            objectName: "snippet_" + label
            width: ListView.view.width
            height: root.compact ? 48 : 64
            padding: root.compact ? 4 : 8
            leftPadding: 12
            highlighted: ListView.isCurrentItem && list.keyboardActive
            onClicked: SnippetList.edit(index)
            function openMenu() {
                snippetMenu.popup(16, height / 2)
            }

            RowMenuArea {
                menu: snippetMenu
            }
            Menu {
                id: snippetMenu
                objectName: "snippetMenu"
                MenuItem {
                    objectName: "editSnippet"
                    text: "Edit"
                    onTriggered: SnippetList.edit(row.index)
                }
                MenuItem {
                    text: "Delete"
                    onTriggered: SnippetList.remove(row.index)
                }
            }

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
                        objectName: "snippetLabel"
                        text: row.label
                        textFormat: Text.PlainText
                        font.pixelSize: root.compact ? 13 : 15
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "snippetCommand"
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
                    objectName: "snippetDelete_" + row.label
                    icon.name: "delete"
                    display: AbstractButton.IconOnly
                    ToolTip.visible: hovered
                    ToolTip.text: "Delete"
                    Accessible.name: "Delete"
                    onClicked: SnippetList.remove(row.index)
                }
            }
        }
    }
}
