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

    // Window shortcuts. Another page on top or a modal dialog turns them off; the terminal gives
    // these combinations up, and only these.
    Shortcut {
        sequences: ["Ctrl+Shift+T"]
        enabled: home.visible
        onActivated: QuickConnect.openConnectDialog()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+W"]
        enabled: home.visible && Home.hasSessions
        onActivated: Home.closeActiveSession()
    }
    Shortcut {
        sequences: ["Ctrl+PgDown", "Ctrl+Tab"]
        enabled: home.visible && Home.hasSessions
        onActivated: Home.cycleSession(1)
    }
    Shortcut {
        sequences: ["Ctrl+PgUp", "Ctrl+Shift+Tab", "Ctrl+Shift+Backtab"]
        enabled: home.visible && Home.hasSessions
        onActivated: Home.cycleSession(-1)
    }
    Instantiator {
        model: 9
        delegate: Shortcut {
            required property int index
            sequences: ["Alt+" + (index + 1)]
            enabled: home.visible && Home.hasSessions
            onActivated: Home.activateSession(index)
        }
    }
    Shortcut {
        sequences: ["Ctrl+,"]
        enabled: home.visible
        onActivated: home.openSettings()
    }

    header: ToolBar {
        Material.background: Theme.colors.surfaceContainer
        Material.foreground: Theme.colors.onSurface

        RowLayout {
            anchors.fill: parent
            spacing: 0

            CommandButton {
                objectName: "sidebarToggle"
                visible: Home.wide
                icon.name: "menu"
                tip: Home.sidebarToggleTooltip
                shortcut: "Ctrl+Shift+B"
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
                icon.name: "add"
                tip: "Quick connect"
                shortcut: "Ctrl+Shift+T"
                onClicked: QuickConnect.openConnectDialog()
            }
            CommandButton {
                objectName: "searchOutput"
                visible: Home.sessionCommandsShown
                icon.name: "search"
                tip: "Search output"
                onClicked: Home.toggleSearch()
            }
            CommandButton {
                objectName: "snippets"
                visible: Home.sessionCommandsShown
                icon.name: "code"
                tip: "Snippets"
                onClicked: SnippetPicker.showSnippetPicker(Home.shownSession)
            }
            CommandButton {
                objectName: "files"
                visible: Home.sessionCommandsShown
                enabled: Home.connectedCommandsEnabled
                icon.name: "folder"
                tip: "Files (SFTP)"
                onClicked: Files.open(Home.shownSession)
            }
            CommandButton {
                objectName: "portForwards"
                visible: Home.sessionCommandsShown
                enabled: Home.connectedCommandsEnabled
                icon.name: "network"
                tip: "Port forwards"
                onClicked: ForwardsSheet.showForwardsSheet(Home.shownSession)
            }
            CommandButton {
                objectName: "saveOutput"
                visible: Home.sessionCommandsShown
                icon.name: "download"
                tip: "Save output"
                onClicked: OutputSaver.saveSessionOutput(Home.shownSession)
            }
            CommandButton {
                id: themeButton
                objectName: "terminalTheme"
                icon.name: "palette"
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
                icon.name: "settings"
                tip: "Settings"
                shortcut: "Ctrl+,"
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
                    disconnected: model.state === "disconnected"
                    colors: Theme.terminalColors
                    visible: index === Home.shownSessionIndex
                }
            }

            Column {
                anchors.centerIn: parent
                visible: Home.shownSessionIndex < 0 && Home.sidebarShown
                spacing: 12
                AppIcon {
                    objectName: "placeholderIcon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "terminal"
                    size: 48
                    opacity: 0.5
                }
                Label {
                    objectName: "placeholder"
                    text: "Select a host to connect"
                    opacity: 0.7
                }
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
