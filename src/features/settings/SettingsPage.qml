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

    Component.onCompleted: SettingsScreen.pageOpened(page)

    header: PageHeader {
        title: page.title
        onBack: page.back()
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0

            SettingsSection {
                title: "Appearance"
                first: true
            }
            SettingsSwitch {
                objectName: "darkThemeSwitch"
                text: "Dark app theme"
                on: AppSettings.darkTheme
                onSwitched: on => AppSettings.setDarkTheme(on)
            }
            SettingsEntry {
                objectName: "terminalSchemeEntry"
                text: "Terminal color scheme"
                subtitle: AppSettings.schemeName
                arrow: true
                onClicked: page.openThemeGallery()
            }

            SettingsSection {
                title: "Security"
            }
            SettingsSwitch {
                objectName: "appLockSwitch"
                text: "App lock (PIN)"
                subtitle: "Required at startup and when backgrounded"
                enabled: SettingsScreen.lockKnown
                on: SettingsScreen.lockEnabled
                onSwitched: on => SettingsScreen.lockSwitched(page, on)
            }
            SettingsEntry {
                objectName: "changePinEntry"
                visible: SettingsScreen.changePinShown
                text: "Change PIN"
                onClicked: SettingsScreen.changePin(page)
            }
            SettingsSwitch {
                objectName: "biometricSwitch"
                visible: SettingsScreen.biometricShown
                text: "Unlock with biometrics"
                subtitle: "Fingerprint / Face ID; PIN stays as fallback"
                on: SettingsScreen.biometricEnabled
                onSwitched: on => SettingsScreen.biometricSwitched(page, on)
            }
            SettingsEntry {
                objectName: "knownHostsEntry"
                text: "Known hosts"
                subtitle: "Accepted host keys; remove to re-verify"
                arrow: true
                onClicked: page.openKnownHosts()
            }
            SettingsSwitch {
                objectName: "useSshAgentSwitch"
                text: "Use SSH agent"
                subtitle: "Tries the keys of the running ssh-agent first when logging in"
                on: AppSettings.useSshAgent
                onSwitched: on => AppSettings.setUseSshAgent(on)
            }
            SettingsSwitch {
                objectName: "forwardSshAgentSwitch"
                text: "Forward SSH agent"
                subtitle: "Lets the servers you log in to use your agent's keys; their administrators can use them too while you are connected"
                on: AppSettings.forwardSshAgent
                onSwitched: on => AppSettings.setForwardSshAgent(on)
            }

            SettingsSection {
                title: "Terminal"
            }
            SettingsSwitch {
                objectName: "autoInstallHelperSwitch"
                text: "Auto-install image viewer on connect"
                subtitle: "Defines otter-img in every session automatically, so you can run: otter-img pic.png without pasting anything"
                on: AppSettings.autoInstallImageHelper
                onSwitched: on => AppSettings.setAutoInstallImageHelper(on)
            }
            SettingsSwitch {
                objectName: "confirmPasteSwitch"
                text: "Confirm multi-line paste"
                subtitle: "Shows the lines before pasting text that would run commands, unless the program handles pastes itself"
                on: AppSettings.confirmMultiLinePaste
                onSwitched: on => AppSettings.setConfirmMultiLinePaste(on)
            }
            SettingsEntry {
                objectName: "copyHelperEntry"
                text: "Copy image-viewer helper"
                subtitle: "Paste the otter-img shell function into a remote session manually, then run: otter-img pic.png"
                onClicked: SettingsScreen.copyImageHelper(page)
            }

            SettingsSection {
                title: "Privacy"
            }
            SettingsSwitch {
                objectName: "crashReportsSwitch"
                text: "Send crash reports"
                subtitle: "Helps fix bugs. Anonymous, off by default; never includes hosts, keys or session data. Applies on next launch."
                on: AppSettings.crashReportsEnabled
                onSwitched: on => AppSettings.setCrashReports(on)
            }

            SettingsSection {
                title: "Backup"
            }
            SettingsEntry {
                objectName: "exportBackupEntry"
                text: "Export encrypted backup"
                subtitle: "Hosts, identities, snippets and settings"
                enabled: !SettingsScreen.busy
                onClicked: SettingsScreen.exportBackup(page)
            }
            SettingsEntry {
                objectName: "importBackupEntry"
                text: "Import backup"
                subtitle: "Adds entries from a backup file"
                enabled: !SettingsScreen.busy
                onClicked: SettingsScreen.importBackup(page)
            }
        }
    }

    BusyIndicator {
        objectName: "backupBusy"
        anchors.centerIn: parent
        running: SettingsScreen.busy
        visible: running
    }
}
