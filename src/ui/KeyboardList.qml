import QtQuick
import QtQuick.Controls

// A list that works from the keyboard: Tab reaches it, the arrow keys move the current row, Enter
// opens it, Delete removes it and the Menu key or Shift+F10 opens its menu (the handlers decide
// what that means for their rows).
ListView {
    id: list
    signal activated(int index)
    signal removeRequested(int index)
    signal menuRequested(int index)
    // Draws the current row as highlighted only while the list has the keyboard focus.
    readonly property bool keyboardActive: activeFocus
    activeFocusOnTab: true
    keyNavigationEnabled: true
    highlightMoveDuration: 0
    Keys.onReturnPressed: if (currentIndex >= 0) list.activated(currentIndex)
    Keys.onEnterPressed: if (currentIndex >= 0) list.activated(currentIndex)
    Keys.onDeletePressed: if (currentIndex >= 0) list.removeRequested(currentIndex)
    Keys.onMenuPressed: if (currentIndex >= 0) list.menuRequested(currentIndex)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier && currentIndex >= 0) {
            list.menuRequested(currentIndex)
            event.accepted = true
        }
    }
    onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
}
