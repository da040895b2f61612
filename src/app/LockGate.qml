import QtQuick
import QtQuick.Controls
import OtterTerm

// The root of the window's content: a progress indicator until the lock state is known, then the
// lock screen while locked, the home window otherwise.
FocusScope {
    id: gate
    signal openSettings

    readonly property int windowVisibility: Window.window ? Window.window.visibility : Window.Windowed
    onWindowVisibilityChanged: Gate.lifecycleChanged(windowVisibility, Qt.application.state)

    Connections {
        target: Qt.application
        function onStateChanged() {
            Gate.lifecycleChanged(gate.windowVisibility, Qt.application.state)
        }
    }

    BusyIndicator {
        objectName: "lockGateProgress"
        anchors.centerIn: parent
        running: !Gate.known
        visible: running
    }

    HomeScreen {
        anchors.fill: parent
        visible: Gate.known && !Gate.locked
        onOpenSettings: gate.openSettings()
    }

    Loader {
        anchors.fill: parent
        focus: true
        active: Gate.known && Gate.locked
        sourceComponent: LockScreen {}
    }
}
