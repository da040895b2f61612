import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

// A section's start: a divider (left out above the first section) and the title in the primary
// colour.
ColumnLayout {
    property alias title: label.text
    property bool first: false
    spacing: 0
    Layout.fillWidth: true

    MenuSeparator {
        visible: !parent.first
        Layout.fillWidth: true
    }
    Label {
        id: label
        objectName: "sectionTitle"
        color: Theme.colors.primary
        font.bold: true
        leftPadding: 16
        topPadding: 12
        bottomPadding: 4
    }
}
