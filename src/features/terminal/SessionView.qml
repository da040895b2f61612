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
        onActivated: {
            view.session.searchOpen = true
            searchBar.focusQuery()
        }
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
