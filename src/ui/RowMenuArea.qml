import QtQuick

// A list row's right click: opens the row's menu and keeps the press, so that the row itself never
// takes a right click for a click (a TapHandler would let the row see it too).
MouseArea {
    required property QtObject menu
    anchors.fill: parent
    acceptedButtons: Qt.RightButton
    onClicked: menu.popup()
}
