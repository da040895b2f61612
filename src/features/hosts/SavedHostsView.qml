import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// The saved hosts in their groups, in the sidebar (compact) or the main pane (full). Rows are
// reordered by dragging their handle; a line shows where the row will land, the list scrolls
// near its edges, and Escape cancels the drag.
Item {
    id: view
    property bool compact: true

    BusyIndicator {
        anchors.centerIn: parent
        visible: HostList.loading
        running: visible
    }

    Label {
        objectName: "hostsError"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: HostList.state === "error"
        text: HostList.errorText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }

    ColumnLayout {
        objectName: "hostsEmpty"
        anchors.centerIn: parent
        visible: HostList.empty
        spacing: 12
        AppIcon {
            name: "server"
            size: 48
            opacity: 0.6
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: HostList.emptyText
            opacity: 0.7
            Layout.alignment: Qt.AlignHCenter
        }
        Button {
            objectName: "emptyAddHost"
            text: "Add host"
            highlighted: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: HostList.addHost()
        }
        Button {
            objectName: "emptyNewGroup"
            text: "New group"
            flat: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: HostList.newGroup()
        }
        Button {
            objectName: "emptyImportSshConfig"
            text: "Import from ~/.ssh/config"
            // A path keeps its case.
            font.capitalization: Font.MixedCase
            flat: true
            enabled: !SshConfigImport.running
            Layout.alignment: Qt.AlignHCenter
            onClicked: SshConfigImport.importFromSshConfig()
        }
    }

    KeyboardList {
        id: list
        objectName: view.compact ? "hostListCompact" : "hostListFull"
        anchors.fill: parent
        visible: HostList.state === "list"
        clip: true
        model: HostList
        boundsBehavior: Flickable.StopAtBounds
        interactive: dragIndex < 0
        // Enter opens a host or folds a group; Delete asks to delete either; the Menu key opens
        // the row's menu.
        onActivated: index => list.itemAtIndex(index).item.activate()
        onRemoveRequested: index => list.itemAtIndex(index).item.remove()
        onMenuRequested: index => list.itemAtIndex(index).item.openMenu()

        // The row being dragged, and the row the drop would go before (count: the end).
        property int dragIndex: -1
        property int dropBefore: -1
        property real pointerY: 0

        function dropPosition(contentY) {
            const index = indexAt(0, contentY)
            if (index < 0)
                return contentY < 0 ? 0 : count
            const row = itemAtIndex(index)
            return contentY > row.y + row.height / 2 ? index + 1 : index
        }
        function beginDrag(index) {
            dragIndex = index
            dropBefore = -1
        }
        function moveDrag(viewY) {
            pointerY = viewY
            dropBefore = dropPosition(viewY + contentY)
        }
        function endDrag() {
            const from = dragIndex
            const before = dropBefore
            dragIndex = -1
            dropBefore = -1
            if (from >= 0 && before >= 0)
                HostList.dropBefore(from, before)
        }
        function cancelDrag() {
            dragIndex = -1
            dropBefore = -1
        }

        Timer {
            objectName: "autoScroll"
            interval: 30
            repeat: true
            running: list.dragIndex >= 0 && (list.pointerY < 32 || list.pointerY > list.height - 32)
            onTriggered: {
                const step = list.pointerY < 32 ? -12 : 12
                list.contentY = Math.max(0, Math.min(list.contentHeight - list.height, list.contentY + step))
                list.dropBefore = list.dropPosition(list.pointerY + list.contentY)
            }
        }

        Shortcut {
            sequence: "Escape"
            enabled: list.dragIndex >= 0
            onActivated: list.cancelDrag()
        }

        Rectangle {
            objectName: "dropIndicator"
            parent: list.contentItem
            visible: list.dragIndex >= 0 && list.dropBefore >= 0
            width: list.width
            height: 2
            z: 10
            color: Theme.colors.primary
            y: {
                if (list.dropBefore < 0)
                    return 0
                const row = list.itemAtIndex(Math.min(list.dropBefore, list.count - 1))
                if (!row)
                    return 0
                return list.dropBefore >= list.count ? row.y + row.height - 1 : row.y - 1
            }
        }

        footer: RowLayout {
            width: list.width
            Button {
                objectName: "newGroupButton"
                text: "New group"
                flat: true
                onClicked: HostList.newGroup()
            }
            Item {
                Layout.fillWidth: true
            }
            ToolButton {
                id: listMenuButton
                objectName: "hostListMenuButton"
                icon.name: "more"
                display: AbstractButton.IconOnly
                ToolTip.visible: hovered
                ToolTip.text: "Host list actions"
                Accessible.name: "Host list actions"
                onClicked: listMenu.popup(listMenuButton, 0, listMenuButton.height)

                Menu {
                    id: listMenu
                    objectName: "hostListMenu"
                    // Wide enough for "Import from ~/.ssh/config" unelided.
                    width: 260
                    MenuItem {
                        objectName: "hostListAddHost"
                        text: "Add host"
                        onTriggered: HostList.addHost()
                    }
                    MenuItem {
                        objectName: "hostListNewGroup"
                        text: "New group"
                        onTriggered: HostList.newGroup()
                    }
                    MenuItem {
                        objectName: "importSshConfig"
                        text: "Import from ~/.ssh/config"
                        enabled: !SshConfigImport.running
                        onTriggered: SshConfigImport.importFromSshConfig()
                    }
                }
            }
        }

        delegate: Loader {
            id: row
            required property int index
            required property var model
            width: ListView.view.width
            opacity: list.dragIndex === index ? 0.5 : 1
            sourceComponent: model.isHeader ? headerRow : hostRow

            Component {
                id: headerRow
                GroupHeaderRow {
                    rowIndex: row.index
                    entry: row.model
                    compact: view.compact
                    listView: list
                }
            }
            Component {
                id: hostRow
                HostRow {
                    rowIndex: row.index
                    entry: row.model
                    compact: view.compact
                    listView: list
                }
            }
        }
    }
}
