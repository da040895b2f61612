import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import OtterTerm

// The output search bar: the query with its match counter, match case, previous, next, close.
ToolBar {
    id: bar
    property SessionSearch search
    signal closeRequested
    Material.background: Theme.colors.surfaceContainer
    Material.foreground: Theme.colors.onSurface

    function focusQuery() {
        field.forceActiveFocus()
        field.selectAll()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        spacing: 0

        TextField {
            id: field
            objectName: "searchField"
            cursorDelegate: TextCursor {}
            placeholderText: "Search output…"
            text: bar.search.query
            rightPadding: counter.implicitWidth + 16
            selectByMouse: true
            Layout.fillWidth: true
            onTextEdited: bar.search.query = text
            Keys.onReturnPressed: event => bar.search.step(event.modifiers & Qt.ShiftModifier ? -1 : 1)
            Keys.onEnterPressed: event => bar.search.step(event.modifiers & Qt.ShiftModifier ? -1 : 1)
            Keys.onEscapePressed: bar.closeRequested()

            Label {
                id: counter
                objectName: "searchCounter"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: bar.search.counterText
                opacity: 0.7
            }
        }
        CommandButton {
            objectName: "matchCase"
            text: "Aa"
            tip: "Match case"
            font.pixelSize: 14
            font.capitalization: Font.MixedCase
            checkable: true
            checked: bar.search.matchCase
            highlighted: checked
            onToggled: bar.search.matchCase = checked
        }
        CommandButton {
            objectName: "previousMatch"
            text: "↑"
            tip: "Previous match"
            onClicked: bar.search.step(-1)
        }
        CommandButton {
            objectName: "nextMatch"
            text: "↓"
            tip: "Next match"
            onClicked: bar.search.step(1)
        }
        CommandButton {
            objectName: "closeSearch"
            text: "✕"
            tip: "Close search"
            onClicked: bar.closeRequested()
        }
    }
}
