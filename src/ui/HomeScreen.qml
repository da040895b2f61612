import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// The one main screen: top bar with tabs and commands, the sidebar, and the main pane.
Page {
    id: home
    objectName: "homeScreen"
    signal openSettings

    header: ToolBar {
        Material.background: Theme.colors.surfaceContainer
        Material.foreground: Theme.colors.onSurface

        RowLayout {
            anchors.fill: parent
            spacing: 0

            CommandButton {
                objectName: "sidebarToggle"
                visible: Home.wide
                text: "☰"
                tip: Home.sidebarToggleTooltip
                onClicked: Home.toggleSidebar()
            }

            Label {
                objectName: "homeTitle"
                visible: !Home.hasSessions
                text: "OtterTerm"
                font.pixelSize: 20
                leftPadding: 12
                Layout.fillWidth: true
            }

            TabStrip {
                visible: Home.hasSessions
                Layout.fillWidth: true
                Layout.preferredHeight: 56
            }

            CommandButton {
                objectName: "quickConnect"
                text: "+"
                tip: "Quick connect"
                onClicked: QuickConnect.openConnectDialog()
            }
            CommandButton {
                objectName: "searchOutput"
                visible: Home.sessionCommandsShown
                text: "⌕"
                tip: "Search output"
                onClicked: Home.toggleSearch()
            }
            CommandButton {
                objectName: "snippets"
                visible: Home.sessionCommandsShown
                text: "{}"
                tip: "Snippets"
                onClicked: SnippetPicker.showSnippetPicker(Home.shownSession)
            }
            CommandButton {
                objectName: "files"
                visible: Home.sessionCommandsShown
                enabled: Home.connectedCommandsEnabled
                text: "▤"
                tip: "Files (SFTP)"
                onClicked: Files.open(Home.shownSession)
            }
            CommandButton {
                objectName: "portForwards"
                visible: Home.sessionCommandsShown
                enabled: Home.connectedCommandsEnabled
                text: "⇄"
                tip: "Port forwards"
                onClicked: ForwardsSheet.showForwardsSheet(Home.shownSession)
            }
            CommandButton {
                objectName: "saveOutput"
                visible: Home.sessionCommandsShown
                text: "⇩"
                tip: "Save output"
                onClicked: OutputSaver.saveSessionOutput(Home.shownSession)
            }
            CommandButton {
                id: themeButton
                objectName: "terminalTheme"
                text: "◐"
                tip: "Terminal theme"
                onClicked: themeMenu.open()

                Menu {
                    id: themeMenu
                    objectName: "terminalThemeMenu"
                    y: themeButton.height
                    Repeater {
                        model: Home.schemeNames
                        MenuItem {
                            objectName: "scheme_" + modelData
                            text: modelData
                            checkable: true
                            checked: modelData === Home.schemeName
                            onTriggered: Home.chooseScheme(modelData)
                        }
                    }
                }
            }
            CommandButton {
                objectName: "settings"
                text: "⚙"
                tip: "Settings"
                onClicked: home.openSettings()
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        AppSidebar {
            objectName: "sidebar"
            visible: Home.sidebarShown
            Layout.preferredWidth: 280
            Layout.maximumWidth: 280
            Layout.fillWidth: false
            Layout.fillHeight: true
        }

        Rectangle {
            visible: Home.sidebarShown
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Material.dividerColor
        }

        Item {
            objectName: "mainPane"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Repeater {
                model: Sessions
                SessionView {
                    anchors.fill: parent
                    session: model.session
                    colors: Theme.terminalColors
                    visible: index === Home.shownSessionIndex
                }
            }

            Label {
                objectName: "placeholder"
                anchors.centerIn: parent
                visible: Home.shownSessionIndex < 0 && Home.sidebarShown
                text: "Select a host to connect"
                opacity: 0.7
            }

            SavedHostsView {
                objectName: "fullHostList"
                anchors.fill: parent
                compact: false
                visible: Home.shownSessionIndex < 0 && !Home.sidebarShown
            }
        }
    }
}
