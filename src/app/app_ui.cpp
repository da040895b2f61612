#include "app/app_ui.h"

#include "app/providers.h"
#include "core/sshconfig/ssh_config_connection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QtQml>

namespace otterterm {

AppUi::AppUi(Providers& providers, QObject* parent)
    : QObject(parent)
    , m_providers(providers)
    , m_home(providers.sessionManagerProvider(), providers.settingsProvider())
    , m_sessions(providers.sessionManagerProvider())
    , m_prompts(m_messages)
    , m_knownHosts(providers.knownHosts(), m_messages)
    , m_theme(providers.settingsProvider())
    , m_hostDialogs(hostsServices())
    , m_hostList(hostsServices(), m_hostDialogs)
    , m_hostEditor(hostsServices(), m_hostDialogs)
    , m_quickConnect({hostsServices(), providers.sessionManagerProvider(), &m_prompts,
                      [this] { return m_providers.settingsProvider().autoInstallImageHelper(); },
                      [this] { m_home.hideHostList(); }, [this] { return agentSettings(); },
                      [] { return UserSshConfig::defaultPath(); }})
    , m_reconnector(
          providers.sessionManagerProvider(), &m_prompts,
          [this] { return m_providers.settingsProvider().autoInstallImageHelper(); },
          [this] { return agentSettings(); })
    , m_sshConfigImport(hostsServices(), [] { return UserSshConfig::defaultPath(); })
    , m_settingsScreen({providers.appLockProvider(), providers.backupServiceProvider(),
                        providers.fileDialogsProvider(),
                        [this](const QString& text) { m_messages.show(text); },
                        [](const QString& text) { QGuiApplication::clipboard()->setText(text); }})
    , m_lockGate(providers.appLockProvider())
    , m_outputSaver(providers.fileDialogsProvider(), [this](const QString& text) { m_messages.show(text); })
    , m_imageSaver(providers.fileDialogsProvider(), [this](const QString& text) { m_messages.show(text); })
    , m_snippetList(providers.snippetsRepoProvider(), [this](const QString& text) { m_messages.show(text); })
    , m_snippetEditor(providers.snippetsRepoProvider(),
                      [this](const QString& text) { m_messages.show(text); })
    , m_snippetPicker(m_snippetList)
    , m_forwardsSheet([this](const QString& text) { m_messages.show(text); })
    , m_identityDialogs({providers.identitiesRepoProvider(), providers.fileDialogsProvider(),
                         [this](const QString& text) { m_messages.show(text); },
                         [](const QString& text) { QGuiApplication::clipboard()->setText(text); }})
    , m_identityList(providers.identitiesRepoProvider())
    , m_sftpScreens(
          {providers.fileDialogsProvider(), [this](const QString& text) { m_messages.show(text); }}) {
    m_hostList.onOpen = [this](const Server& server) { connectToServer(server.id); };
    m_hostList.hideHostList = [this] { m_home.hideHostList(); };
    m_hostList.onEdit = [this](std::optional<Server> server) { m_hostEditor.showServerEditDialog(server); };
    m_snippetList.onEdit = [this](const Snippet& snippet) { m_snippetEditor.showSnippetEditDialog(snippet); };
    m_identityList.onShowPublicKey = [this](const Identity& identity) {
        m_identityDialogs.showPublicKey(identity);
    };
    m_identityList.onDelete = [this](const Identity& identity) { m_identityDialogs.confirmDelete(identity); };
}

AgentSettings AppUi::agentSettings() const {
    const SettingsState& settings = m_providers.settingsProvider().state();
    return {settings.useSshAgent, settings.forwardSshAgent};
}

HostsServices AppUi::hostsServices() {
    return HostsServices{m_providers.serversRepoProvider(), m_providers.hostGroupsRepoProvider(),
                         m_providers.identitiesRepoProvider(),
                         [this](const QString& text) { m_messages.show(text); }};
}

namespace {

// The singletons are registered once per process and handed out by the AppUi registered last, so
// every new QML engine (one per UI test) sees the controllers of its own AppUi.
AppUi* g_current = nullptr;

template <class T> void registerSingleton(const char* name, T* (*get)(AppUi&)) {
    qmlRegisterSingletonType<T>("OtterTerm", 1, 0, name, [get](QQmlEngine*, QJSEngine*) -> QObject* {
        T* object = get(*g_current);
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    });
}

} // namespace

void AppUi::registerWithQml() {
    static bool registered = false;
    g_current = this;
    if (registered)
        return;
    registered = true;
    // Buttons name their icons; the names resolve in the app's own icon theme (src/ui/icons).
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral(":/icons"));
    QIcon::setThemeName(QStringLiteral("otterterm"));
    registerSingleton<SettingsController>("AppSettings",
                                          [](AppUi& ui) { return &ui.m_providers.settingsProvider(); });
    registerSingleton<HomeController>("Home", [](AppUi& ui) { return &ui.m_home; });
    registerSingleton<SessionListModel>("Sessions", [](AppUi& ui) { return &ui.m_sessions; });
    registerSingleton<MessageService>("Messages", [](AppUi& ui) { return &ui.m_messages; });
    registerSingleton<ConnectionPrompts>("Prompts", [](AppUi& ui) { return &ui.m_prompts; });
    registerSingleton<KnownHostsModel>("KnownHostsModel", [](AppUi& ui) { return &ui.m_knownHosts; });
    registerSingleton<ThemeController>("Theme", [](AppUi& ui) { return &ui.m_theme; });
    registerSingleton<HostListModel>("HostList", [](AppUi& ui) { return &ui.m_hostList; });
    registerSingleton<HostDialogs>("HostDialogs", [](AppUi& ui) { return &ui.m_hostDialogs; });
    registerSingleton<HostEditorController>("HostEditor", [](AppUi& ui) { return &ui.m_hostEditor; });
    registerSingleton<QuickConnectController>("QuickConnect", [](AppUi& ui) { return &ui.m_quickConnect; });
    registerSingleton<SshConfigImportController>("SshConfigImport",
                                                 [](AppUi& ui) { return &ui.m_sshConfigImport; });
    registerSingleton<SettingsScreen>("SettingsScreen", [](AppUi& ui) { return &ui.m_settingsScreen; });
    registerSingleton<LockGate>("Gate", [](AppUi& ui) { return &ui.m_lockGate; });
    registerSingleton<AppUi>("App", [](AppUi& ui) { return &ui; });
    registerSingleton<OutputSaver>("OutputSaver", [](AppUi& ui) { return &ui.m_outputSaver; });
    registerSingleton<ImageSaver>("ImageSaver", [](AppUi& ui) { return &ui.m_imageSaver; });
    registerSingleton<SnippetListModel>("SnippetList", [](AppUi& ui) { return &ui.m_snippetList; });
    registerSingleton<SnippetEditor>("SnippetEditor", [](AppUi& ui) { return &ui.m_snippetEditor; });
    registerSingleton<SnippetPicker>("SnippetPicker", [](AppUi& ui) { return &ui.m_snippetPicker; });
    registerSingleton<ForwardsSheet>("ForwardsSheet", [](AppUi& ui) { return &ui.m_forwardsSheet; });
    registerSingleton<IdentityDialogs>("IdentityDialogs", [](AppUi& ui) { return &ui.m_identityDialogs; });
    registerSingleton<IdentityListModel>("IdentityList", [](AppUi& ui) { return &ui.m_identityList; });
    registerSingleton<SftpScreens>("Files", [](AppUi& ui) { return &ui.m_sftpScreens; });
}

void AppUi::openLink(const QString& url) {
    const QUrl link(url);
    const auto& open = m_providers.urlOpenerProvider();
    if (open && link.isValid() &&
        (link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https")))
        open(link);
}

void AppUi::connectToServer(qint64 serverId) {
    connectById(serverId);
}

void AppUi::reconnect(QObject* session) {
    m_reconnector.reconnect(qobject_cast<SshSession*>(session));
}

QCoro::Task<> AppUi::connectById(qint64 serverId) {
    try {
        const Server server = co_await m_providers.serversRepoProvider().getById(serverId);
        ConnectionServices services{
            m_providers.serversRepoProvider(), m_providers.identitiesRepoProvider(),
            m_providers.sessionManagerProvider(),
            [this] { return m_providers.settingsProvider().autoInstallImageHelper(); },
            [this] { return agentSettings(); }};
        co_await otterterm::connectToServer(&m_prompts, services, server);
    } catch (const std::exception& error) {
        // Before the session starts (a missing identity or jump host, a locked keyring): no tab shows it.
        qWarning("[connect] %s", error.what());
        m_messages.show(QStringLiteral("Failed to connect: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace otterterm
