import QtQuick
import OtterTerm

// Shows the home window while the app is unlocked; the lock screen arrives with the app lock.
Item {
    signal openSettings

    HomeScreen {
        anchors.fill: parent
        onOpenSettings: parent.openSettings()
    }
}
