#pragma once

#include "app/lock_gate.h"
#include "features/forwards/forwards_sheet.h"
#include "features/hosts/connection_prompts.h"
#include "features/hosts/host_dialogs.h"
#include "features/hosts/host_editor_controller.h"
#include "features/hosts/host_list_model.h"
#include "features/hosts/quick_connect_controller.h"
#include "features/hosts/session_reconnect.h"
#include "features/hosts/ssh_config_import_controller.h"
#include "features/identities/identity_dialogs.h"
#include "features/identities/identity_list_model.h"
#include "features/settings/known_hosts_model.h"
#include "features/settings/settings_screen.h"
#include "features/sftp/sftp_screen.h"
#include "features/snippets/snippet_editor.h"
#include "features/snippets/snippet_list_model.h"
#include "features/snippets/snippet_picker.h"
#include "features/terminal/image_saver.h"
#include "features/terminal/output_saver.h"
#include "platform/message_service.h"
#include "ui/home_controller.h"
#include "ui/session_list_model.h"
#include "ui/theme_controller.h"

#include <QObject>

class QQmlEngine;

namespace otterterm {

class Providers;

// The screens' controllers, made from the service container and handed to QML as singletons.
class AppUi : public QObject {
    Q_OBJECT
public:
    explicit AppUi(Providers& providers, QObject* parent = nullptr);

    // Registers the singletons; call before the first QML file is loaded.
    void registerWithQml();

    MessageService& messages() { return m_messages; }
    HomeController& home() { return m_home; }
    ConnectionPrompts& prompts() { return m_prompts; }
    ThemeController& theme() { return m_theme; }
    SettingsScreen& settingsScreen() { return m_settingsScreen; }
    LockGate& lockGate() { return m_lockGate; }

    // Opens a saved host through the connection flow, from the home window.
    Q_INVOKABLE void connectToServer(qint64 serverId);
    // "Reconnect" of a disconnected tab: a new session for the same host in the same tab.
    Q_INVOKABLE void reconnect(QObject* session);
    // Opens an http or https link from the terminal in the browser; other schemes are ignored.
    Q_INVOKABLE void openLink(const QString& url);

private:
    QCoro::Task<> connectById(qint64 serverId);
    HostsServices hostsServices();
    AgentSettings agentSettings() const;

    Providers& m_providers;
    MessageService m_messages;
    HomeController m_home;
    SessionListModel m_sessions;
    ConnectionPrompts m_prompts;
    KnownHostsModel m_knownHosts;
    ThemeController m_theme;
    HostDialogs m_hostDialogs;
    HostListModel m_hostList;
    HostEditorController m_hostEditor;
    QuickConnectController m_quickConnect;
    SessionReconnector m_reconnector;
    SshConfigImportController m_sshConfigImport;
    SettingsScreen m_settingsScreen;
    LockGate m_lockGate;
    OutputSaver m_outputSaver;
    ImageSaver m_imageSaver;
    SnippetListModel m_snippetList;
    SnippetEditor m_snippetEditor;
    SnippetPicker m_snippetPicker;
    ForwardsSheet m_forwardsSheet;
    IdentityDialogs m_identityDialogs;
    IdentityListModel m_identityList;
    SftpScreens m_sftpScreens;
};

} // namespace otterterm
