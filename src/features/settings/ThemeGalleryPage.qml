import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import OtterTerm

// Every terminal colour scheme as a preview card; clicking one makes it the terminal's scheme.
Page {
    id: page
    objectName: "themeGalleryPage"
    signal back
    title: "Terminal color scheme"

    header: PageHeader {
        title: page.title
        onBack: page.back()
    }

    // ARGB number from the scheme table to a QML colour.
    function argb(value) {
        return Qt.rgba(((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255,
                       ((value >>> 24) & 255) / 255)
    }

    GridView {
        anchors.fill: parent
        anchors.margins: 12
        cellWidth: 260
        cellHeight: 150
        model: Theme.terminalSchemes

        delegate: Item {
            required property var modelData
            width: 260
            height: 150

            Rectangle {
                objectName: "schemeCard_" + modelData.name
                anchors.fill: parent
                anchors.margins: 6
                radius: 12
                color: page.argb(modelData.colors[3])
                border.width: modelData.selected ? 3 : 1
                border.color: modelData.selected ? Theme.colors.primary : Theme.colors.outlineVariant

                Column {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6

                    Label {
                        text: (modelData.selected ? "✓ " : "") + modelData.name
                        color: page.argb(modelData.colors[2])
                        font.bold: true
                    }
                    Label {
                        text: "user@host:~$ ls"
                        color: page.argb(modelData.colors[2])
                        font.family: "monospace"
                    }
                    Row {
                        spacing: 4
                        Repeater {
                            model: 8
                            Rectangle {
                                required property int index
                                width: 22
                                height: 22
                                radius: 4
                                color: page.argb(modelData.colors[4 + index])
                            }
                        }
                    }
                    Row {
                        spacing: 4
                        Repeater {
                            model: 8
                            Rectangle {
                                required property int index
                                width: 22
                                height: 22
                                radius: 4
                                color: page.argb(modelData.colors[12 + index])
                            }
                        }
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: AppSettings.setScheme(modelData.name)
                }
            }
        }
    }
}
