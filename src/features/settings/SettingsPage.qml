import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OtterTerm

Page {
    id: page
    objectName: "settingsPage"
    signal back
    signal openKnownHosts
    signal openThemeGallery
    title: "Settings"

    header: PageHeader {
        title: page.title
        onBack: page.back()
    }

    ScrollView {
        anchors.fill: parent
        ColumnLayout {
            width: page.width
            spacing: 0

            Label {
                text: "Appearance"
                font.bold: true
                leftPadding: 16
                topPadding: 16
            }
            SwitchDelegate {
                objectName: "darkThemeSwitch"
                text: "Dark app theme"
                checked: AppSettings.darkTheme
                onToggled: AppSettings.setDarkTheme(checked)
                Layout.fillWidth: true
            }
            ItemDelegate {
                objectName: "terminalSchemeEntry"
                text: "Terminal color scheme\n" + AppSettings.schemeName
                onClicked: page.openThemeGallery()
                Layout.fillWidth: true
            }

            Label {
                text: "Security"
                font.bold: true
                leftPadding: 16
                topPadding: 16
            }
            ItemDelegate {
                objectName: "knownHostsEntry"
                text: "Known hosts"
                onClicked: page.openKnownHosts()
                Layout.fillWidth: true
            }
        }
    }
}
