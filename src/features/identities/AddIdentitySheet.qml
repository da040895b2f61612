import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// The add-identity menu: a sheet from the bottom of the window with one entry per kind.
BottomSheet {
    id: sheet
    objectName: "addIdentitySheet"
    height: content.implicitHeight + 16
    visible: IdentityDialogs.addMenuOpen
    onClosed: IdentityDialogs.closeAddMenu()

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 0

        Repeater {
            model: IdentityDialogs.addMenuEntries
            ItemDelegate {
                id: entry
                required property int index
                required property var modelData
                objectName: "addIdentity_" + index
                height: 64
                leftPadding: 24
                Layout.fillWidth: true
                onClicked: IdentityDialogs.chooseAddEntry(index)

                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        text: entry.modelData.title
                        font.pixelSize: 15
                    }
                    Label {
                        text: entry.modelData.subtitle
                        font.pixelSize: 12
                        opacity: 0.7
                    }
                }
            }
        }
    }
}
