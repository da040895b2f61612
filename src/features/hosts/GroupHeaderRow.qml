import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// A group's tinted bar: chevron, upper-case name, host count, actions and drag handle.
Rectangle {
    id: header
    objectName: "groupHeader_" + entry.name
    property int rowIndex
    property var entry
    property bool compact
    property ListView listView
    readonly property var tints: ["#1A0E7490", "#1A7C3AED", "#1AD97706", "#1A059669", "#1ADC2626", "#1A2563EB"]
    implicitHeight: compact ? 34 : 40
    color: tints[entry.sectionIndex % tints.length]
    border.color: Theme.colors.primary
    border.width: listView.currentIndex === rowIndex && listView.activeFocus ? 2 : 0

    function activate() {
        if (entry.inGroup)
            HostList.toggleCollapsed(entry.groupId)
    }
    function remove() {
        if (entry.hasMenu)
            HostList.deleteGroup(entry.groupId)
    }
    function openMenu() {
        if (entry.hasMenu)
            groupMenu.popup(16, height / 2)
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) {
                if (header.entry.hasMenu)
                    groupMenu.popup()
            } else {
                header.activate()
            }
        }
    }

    Menu {
        id: groupMenu
        objectName: "groupMenu"
        MenuItem {
            objectName: "renameGroup"
            text: "Rename"
            onTriggered: HostList.renameGroup(header.entry.groupId)
        }
        MenuItem {
            objectName: "deleteGroup"
            text: "Delete"
            onTriggered: header.remove()
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        spacing: 6

        AppIcon {
            objectName: "chevron"
            name: header.entry.collapsed ? "chevron-right" : "chevron-down"
            size: 16
            opacity: header.entry.chevronVisible ? 0.8 : 0
        }
        Label {
            text: header.entry.upperName
            font.bold: true
            font.pixelSize: 12
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            objectName: "hostCount"
            text: header.entry.hostCount
            opacity: 0.7
            font.pixelSize: 12
        }
        ToolButton {
            id: menuButton
            objectName: "groupActions"
            visible: header.entry.hasMenu
            icon.name: "more"
            display: AbstractButton.IconOnly
            ToolTip.visible: hovered
            ToolTip.text: "Group actions"
            Accessible.name: "Group actions"
            onClicked: groupMenu.popup(menuButton, 0, menuButton.height)
        }
        DragHandle {
            objectName: "dragHandle"
            visible: header.entry.draggable
            listView: header.listView
            rowIndex: header.rowIndex
            Layout.fillHeight: true
        }
    }
}
