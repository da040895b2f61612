import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import OtterTerm

ApplicationWindow {
    id: root
    width: 1100
    height: 720
    minimumWidth: 480
    minimumHeight: 320
    title: Home.windowTitle

    // Opens where it was left: the remembered place and size, maximised if it was.
    Component.onCompleted: {
        const saved = AppSettings.windowGeometry
        if (saved.width > 0 && saved.height > 0) {
            x = saved.x
            y = saved.y
            width = saved.width
            height = saved.height
            geometrySaver.normal = saved
        }
        if (AppSettings.windowMaximized)
            showMaximized()
        else
            show()
    }
    onXChanged: geometrySaver.restart()
    onYChanged: geometrySaver.restart()
    onWidthChanged: geometrySaver.restart()
    onHeightChanged: geometrySaver.restart()
    onVisibilityChanged: geometrySaver.restart()
    onClosing: geometrySaver.save()

    Timer {
        id: geometrySaver
        // Only the normal size and place are kept, so leaving a maximised window restores them.
        property rect normal: Qt.rect(0, 0, 0, 0)
        interval: 500
        onTriggered: save()
        function save() {
            stop()
            if (root.visibility === Window.Windowed)
                normal = Qt.rect(root.x, root.y, root.width, root.height)
            if (normal.width > 0 && root.visibility !== Window.Minimized && root.visibility !== Window.Hidden)
                AppSettings.setWindowGeometry(normal, root.visibility === Window.Maximized)
        }
    }

    // The Material style draws with our Material 3 scheme (computed from the app's seed colour),
    // which fades to the other brightness when it changes.
    Material.theme: Theme.colors.dark ? Material.Dark : Material.Light
    Material.primary: Theme.colors.primary
    Material.accent: Theme.colors.primary
    Material.background: Theme.colors.surface
    Material.foreground: Theme.colors.onSurface
    color: Theme.colors.surface

    Binding {
        target: Home
        property: "windowWidth"
        value: root.width
    }

    Shortcut {
        sequences: ["Ctrl+Shift+B"]
        context: Qt.ApplicationShortcut
        onActivated: Home.toggleSidebar()
    }

    // Back: the mouse's back button anywhere, Escape on a page. Never a key a terminal needs
    // (Alt+Left moves a word left in the shell; some key schemes map Back to Backspace).
    function goBack() {
        if (pages.depth > 1)
            pages.pop()
        else
            Home.handleBackRequest()
    }

    Shortcut {
        sequences: ["Escape"]
        context: Qt.WindowShortcut
        enabled: pages.depth > 1
        onActivated: root.goBack()
    }

    StackView {
        id: pages
        objectName: "pages"
        anchors.fill: parent
        initialItem: LockGate {
            onOpenSettings: pages.push(settingsPage)
        }
    }

    // Above the pages, so the mouse's back button reaches it whatever control is under the
    // pointer; every other button, the wheel and hovering pass through.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: root.goBack()
    }

    Component {
        id: settingsPage
        SettingsPage {
            onBack: pages.pop()
            onOpenKnownHosts: pages.push(knownHostsPage)
            onOpenThemeGallery: pages.push(themeGalleryPage)
        }
    }

    Component {
        id: themeGalleryPage
        ThemeGalleryPage {
            onBack: pages.pop()
        }
    }

    Component {
        id: snippetsPage
        SnippetsScreen {
            onBack: pages.pop()
        }
    }

    Component {
        id: sftpPage
        SftpScreen {
            onBack: pages.pop()
        }
    }

    Component {
        id: knownHostsPage
        KnownHostsPage {
            onBack: pages.pop()
        }
    }

    // Locking covers whatever page is open.
    Connections {
        target: Gate
        function onChanged() {
            if (Gate.locked)
                pages.pop(null)
        }
    }

    PasswordDialog {}
    HostKeyDialog {}
    LoginQuestionsDialog {}
    NamePromptDialog {}
    ConfirmPromptDialog {
        prompt: HostDialogs.confirmPrompt
    }
    ConfirmPromptDialog {
        prompt: IdentityDialogs.confirmPrompt
    }
    MoveToGroupDialog {}
    HostEditorDialog {}
    QuickConnectDialog {}
    SshConfigImportDialog {}
    SecretPromptDialog {}
    SnippetDialog {}
    SnippetPickerSheet {
        id: snippetSheet
    }
    PortForwardsSheet {
        id: forwardsSheet
    }
    ForwardDialog {}
    AddIdentitySheet {
        id: identitySheet
    }
    GenerateKeyDialog {}
    ImportKeyDialog {}
    PasswordIdentityDialog {}
    PublicKeyDialog {}

    Connections {
        target: Files
        function onOpenRequested(session) {
            pages.push(sftpPage, {session: session})
        }
    }

    Connections {
        target: SnippetPicker
        function onSnippetsPageRequested() {
            pages.push(snippetsPage)
        }
    }

    MessageBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // Above an open sheet: lying over its last rows, it would take their clicks.
        anchors.bottomMargin: Math.max(snippetSheet.shownHeight, forwardsSheet.shownHeight,
                                       identitySheet.shownHeight)
    }
}
