import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

Page {
    id: page
    objectName: "knownHostsPage"
    signal back
    title: "Known hosts"

    Component.onCompleted: KnownHostsModel.reload()

    header: PageHeader {
        title: page.title
        onBack: page.back()
        ToolButton {
            objectName: "forgetAll"
            visible: !KnownHostsModel.empty
            icon.name: "delete"
            display: AbstractButton.IconOnly
            ToolTip.visible: hovered
            ToolTip.text: "Forget all"
            Accessible.name: "Forget all"
            onClicked: confirm.open()
        }
    }

    Label {
        objectName: "knownHostsEmpty"
        anchors.centerIn: parent
        visible: KnownHostsModel.empty
        text: "No accepted host keys yet"
        opacity: 0.7
    }

    KeyboardList {
        id: list
        objectName: "knownHostsList"
        anchors.fill: parent
        visible: !KnownHostsModel.empty
        model: KnownHostsModel
        focus: true
        onRemoveRequested: index => KnownHostsModel.forget(index)
        onMenuRequested: index => list.itemAtIndex(index).openMenu()
        delegate: ItemDelegate {
            required property int index
            required property string title
            required property string details
            width: ListView.view.width
            highlighted: ListView.isCurrentItem && list.keyboardActive
            function openMenu() {
                rowMenu.popup(16, height / 2)
            }

            RowMenuArea {
                menu: rowMenu
            }
            Menu {
                id: rowMenu
                objectName: "knownHostMenu"
                MenuItem {
                    objectName: "forgetHostKey"
                    text: "Forget this host key"
                    onTriggered: KnownHostsModel.forget(index)
                }
            }
            contentItem: RowLayout {
                spacing: 12
                AppIcon {
                    name: "key"
                    size: 20
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Label {
                        text: title
                    }
                    Label {
                        text: details
                        font.family: "monospace"
                        font.pixelSize: 12
                        wrapMode: Text.WrapAnywhere
                        Layout.fillWidth: true
                    }
                }
                ToolButton {
                    objectName: "forget_" + index
                    icon.name: "delete"
            display: AbstractButton.IconOnly
                    ToolTip.visible: hovered
                    ToolTip.text: "Forget this host key"
                    Accessible.name: "Forget this host key"
                    onClicked: KnownHostsModel.forget(index)
                }
            }
        }
    }

    AppDialog {
        id: confirm
        objectName: "forgetAllDialog"
        title: "Forget all host keys?"
        Label {
            text: "Every host will need to be verified again on next connect."
            wrapMode: Text.WordWrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "forgetAllCancel"
                text: "Cancel"
                flat: true
                onClicked: confirm.reject()
            }
            Button {
                objectName: "forgetAllConfirm"
                text: "Forget all"
                flat: true
                onClicked: {
                    confirm.accept()
                    KnownHostsModel.forgetAll()
                }
            }
        }
    }
}
