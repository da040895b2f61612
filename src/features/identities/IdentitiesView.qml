import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// The identities list: a key or password icon, the label and the kind; a click (or Enter) on a
// generated key shows its public key, Delete asks to delete the current row, a right click or the
// Menu key opens the row's menu. Dense rows in the sidebar (compact).
Item {
    id: root
    property bool compact: false

    BusyIndicator {
        anchors.centerIn: parent
        visible: IdentityList.state === "loading"
        running: visible
    }

    Label {
        objectName: "identitiesError"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: IdentityList.state === "error"
        text: IdentityList.errorText
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }

    Label {
        objectName: "identitiesEmpty"
        anchors.centerIn: parent
        visible: IdentityList.state === "empty"
        text: IdentityList.emptyText
        opacity: 0.7
    }

    KeyboardList {
        id: list
        objectName: "identitiesList"
        anchors.fill: parent
        clip: true
        visible: IdentityList.state === "list"
        model: IdentityList
        boundsBehavior: Flickable.StopAtBounds
        onActivated: index => IdentityList.open(index)
        onRemoveRequested: index => IdentityList.remove(index)
        onMenuRequested: index => list.itemAtIndex(index).openMenu()
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string label
            required property string subtitle
            required property bool isKey
            required property bool hasPublicKey
            objectName: "identity_" + label
            width: ListView.view.width
            height: root.compact ? 48 : 64
            padding: root.compact ? 4 : 8
            leftPadding: 12
            hoverEnabled: hasPublicKey
            highlighted: ListView.isCurrentItem && list.keyboardActive
            onClicked: IdentityList.open(index)
            function openMenu() {
                identityMenu.popup(16, height / 2)
            }

            RowMenuArea {
                menu: identityMenu
            }
            Menu {
                id: identityMenu
                objectName: "identityMenu"
                MenuItem {
                    objectName: "showPublicKey"
                    text: "Show public key"
                    visible: row.hasPublicKey
                    height: visible ? implicitHeight : 0
                    onTriggered: IdentityList.open(row.index)
                }
                MenuItem {
                    objectName: "deleteIdentity"
                    text: IdentityList.deleteLabel
                    onTriggered: IdentityList.remove(row.index)
                }
            }

            contentItem: RowLayout {
                spacing: 12
                IdentityIcon {
                    key: row.isKey
                }
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Label {
                        objectName: "identityLabel"
                        text: row.label
                        textFormat: Text.PlainText
                        font.pixelSize: root.compact ? 13 : 15
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "identitySubtitle"
                        text: row.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        opacity: 0.7
                        Layout.fillWidth: true
                    }
                }
                ToolButton {
                    objectName: "identityDelete_" + row.label
                    icon.name: "delete"
                    display: AbstractButton.IconOnly
                    ToolTip.visible: hovered
                    ToolTip.text: IdentityList.deleteLabel
                    Accessible.name: IdentityList.deleteLabel
                    onClicked: IdentityList.remove(row.index)
                }
            }
        }
    }
}
