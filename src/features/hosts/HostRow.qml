import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// A saved host: a click (or Enter) opens it; its actions, also on a right click, edit, move or
// delete it.
ItemDelegate {
    id: tile
    objectName: "host_" + entry.title
    property int rowIndex
    property var entry
    property bool compact
    property ListView listView
    implicitHeight: compact ? 48 : 60
    padding: 0
    highlighted: listView.currentIndex === rowIndex && listView.activeFocus
    onClicked: activate()

    function activate() {
        HostList.openHost(entry.serverId, compact)
    }
    function remove() {
        HostList.deleteHost(entry.serverId)
    }
    // From the keyboard: the menu opens on the row itself, not where the mouse happens to be.
    function openMenu() {
        hostMenu.popup(16, height / 2)
    }

    RowMenuArea {
        menu: hostMenu
    }

    Menu {
        id: hostMenu
        objectName: "hostMenu"
        MenuItem {
            objectName: "editHost"
            text: "Edit"
            onTriggered: HostList.editHost(tile.entry.serverId)
        }
        MenuItem {
            objectName: "moveHost"
            text: "Move to group"
            onTriggered: HostList.moveHostToGroup(tile.entry.serverId, tile)
        }
        MenuItem {
            objectName: "deleteHost"
            text: "Delete"
            onTriggered: tile.remove()
        }
    }

    contentItem: RowLayout {
        spacing: 4

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Label {
                text: tile.entry.title
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "hostSubtitle"
                text: tile.compact ? tile.entry.compactSubtitle : tile.entry.fullSubtitle
                opacity: 0.7
                font.pixelSize: 12
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        ToolButton {
            id: actions
            objectName: "hostActions"
            visible: tile.compact
            icon.name: "more"
            display: AbstractButton.IconOnly
            ToolTip.visible: hovered
            ToolTip.text: "Host actions"
            Accessible.name: "Host actions"
            onClicked: hostMenu.popup(actions, 0, actions.height)
        }
        ToolButton {
            objectName: "moveHostButton"
            visible: !tile.compact
            icon.name: "move"
            display: AbstractButton.IconOnly
            ToolTip.visible: hovered
            ToolTip.text: "Move to group"
            Accessible.name: "Move to group"
            onClicked: HostList.moveHostToGroup(tile.entry.serverId, tile)
        }
        ToolButton {
            objectName: "editHostButton"
            visible: !tile.compact
            icon.name: "edit"
            display: AbstractButton.IconOnly
            ToolTip.visible: hovered
            ToolTip.text: "Edit"
            Accessible.name: "Edit"
            onClicked: HostList.editHost(tile.entry.serverId)
        }
        ToolButton {
            objectName: "deleteHostButton"
            visible: !tile.compact
            icon.name: "delete"
            display: AbstractButton.IconOnly
            ToolTip.visible: hovered
            ToolTip.text: "Delete"
            Accessible.name: "Delete"
            onClicked: HostList.deleteHost(tile.entry.serverId)
        }
        DragHandle {
            objectName: "dragHandle"
            listView: tile.listView
            rowIndex: tile.rowIndex
            Layout.fillHeight: true
        }
    }
}
