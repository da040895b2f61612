import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// One session tab: the search bar while the session's search is open, the terminal, and the image
// bar; the image viewer opens from the bar.
ColumnLayout {
    id: view
    property QtObject session
    property var colors: []
    // The session has ended: the view offers to reconnect it.
    property bool disconnected: false
    readonly property bool searchOpen: session !== null && session.searchOpen
    spacing: 0

    SessionSearch {
        id: outputSearch
        view: terminal
        active: view.searchOpen
    }

    SearchBar {
        id: searchBar
        objectName: "searchBar"
        search: outputSearch
        visible: view.searchOpen
        Layout.fillWidth: true
        Layout.preferredHeight: visible ? implicitHeight : 0
        onCloseRequested: view.session.searchOpen = false
    }

    SessionTerminal {
        id: terminal
        objectName: "terminal"
        session: view.session
        Layout.fillWidth: true
        Layout.fillHeight: true
        colors: view.colors
        focus: view.visible && !view.searchOpen
        fontSize: AppSettings.terminalFontSize
        confirmMultiLinePaste: AppSettings.confirmMultiLinePaste
        onContextMenuRequested: (x, y) => contextMenu.popup(terminal, x, y)
        onLinkActivated: url => App.openLink(url)

        // Shown while the view is scrolled back, or when the pointer is over it.
        ScrollBar {
            id: scrollBar
            objectName: "terminalScrollBar"
            readonly property int lines: terminal.maxScrollOffset + terminal.visibleRows
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            orientation: Qt.Vertical
            hoverEnabled: true
            visible: terminal.maxScrollOffset > 0
            policy: terminal.scrollOffset < terminal.maxScrollOffset ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            size: lines > 0 ? terminal.visibleRows / lines : 1
            position: lines > 0 ? terminal.scrollOffset / lines : 0
            onPositionChanged: if (pressed) terminal.scrollOffset = Math.round(position * lines)
        }

        // Takes no focus, so Enter in the terminal does the same.
        Button {
            objectName: "reconnectButton"
            anchors.centerIn: parent
            visible: view.disconnected
            text: "Reconnect"
            highlighted: true
            focusPolicy: Qt.NoFocus
            ToolTip.visible: hovered
            ToolTip.text: "Or press Enter"
            onClicked: App.reconnect(view.session)
        }
    }

    Connections {
        target: view.session
        function onReconnectRequested() {
            App.reconnect(view.session)
        }
    }

    Menu {
        id: contextMenu
        objectName: "terminalMenu"
        MenuItem {
            objectName: "menuCopy"
            text: "Copy"
            enabled: terminal.hasSelection
            onTriggered: terminal.copy()
        }
        MenuItem {
            objectName: "menuPaste"
            text: "Paste"
            onTriggered: terminal.paste()
        }
        MenuItem {
            objectName: "menuSelectAll"
            text: "Select all"
            onTriggered: terminal.selectAll()
        }
        MenuItem {
            objectName: "menuSearch"
            text: "Search…"
            onTriggered: view.openSearch()
        }
        MenuItem {
            objectName: "menuClearScrollback"
            text: "Clear scroll-back"
            onTriggered: terminal.clearScrollback()
        }
    }

    PasteConfirmDialog {
        terminal: terminal
    }

    ImageBar {
        id: imageBar
        objectName: "imageBar"
        images: view.session ? view.session.images : null
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        onOpenRequested: index => view.openImage(index)
    }

    // Made for each opening, so its transform and header cache go when it closes.
    Loader {
        id: imageViewer
        active: false
        sourceComponent: ImageViewerDialog {
            images: view.session ? view.session.images : null
            onClosed: imageViewer.active = false
        }
    }

    function openImage(index) {
        if (imageBar.count === 0)
            return
        imageViewer.active = true
        imageViewer.item.show(index)
    }

    Shortcut {
        sequence: "Ctrl+Shift+F"
        context: Qt.WindowShortcut
        enabled: view.visible && view.session !== null
        onActivated: view.openSearch()
    }

    // The terminal font size of the window, kept in the settings.
    Shortcut {
        sequences: ["Ctrl+=", "Ctrl++"]
        context: Qt.WindowShortcut
        enabled: view.visible
        onActivated: AppSettings.setTerminalFontSize(AppSettings.terminalFontSize + 1)
    }
    Shortcut {
        sequence: "Ctrl+-"
        context: Qt.WindowShortcut
        enabled: view.visible
        onActivated: AppSettings.setTerminalFontSize(AppSettings.terminalFontSize - 1)
    }
    Shortcut {
        sequence: "Ctrl+0"
        context: Qt.WindowShortcut
        enabled: view.visible
        onActivated: AppSettings.resetTerminalFontSize()
    }

    function openSearch() {
        view.session.searchOpen = true
        searchBar.focusQuery()
    }

    function focusCurrent() {
        if (!visible)
            return
        if (searchOpen)
            searchBar.focusQuery()
        else
            terminal.forceActiveFocus()
    }

    onSearchOpenChanged: focusCurrent()
    onVisibleChanged: focusCurrent()
}
