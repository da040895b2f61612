#include "features/hosts/connection_flow.h"

#include "core/printable_text.h"
#include "data/repos/identities_repo.h"
#include "data/repos/servers_repo.h"

namespace otterterm {

namespace {

bool shown(const QPointer<ConnectionContext>& context) {
    return context && context->isShown();
}

QString serverText(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = QString::fromStdString(withoutControlCharacters(line.toStdString()));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

PasswordPromptModel PasswordPromptModel::forServer(const Server& server) {
    return forLogin(server.username, server.host);
}

PasswordPromptModel PasswordPromptModel::forLogin(const QString& username, const QString& host) {
    PasswordPromptModel model;
    model.title = QStringLiteral("Password for ") + username + QLatin1Char('@') + host;
    return model;
}

HostKeyPromptModel HostKeyPromptModel::make(const QString& host, int port, const QString& keyType,
                                            const QString& fingerprint, HostKeyStatus status) {
    HostKeyPromptModel model;
    model.changed = status == HostKeyStatus::mismatch;
    model.icon = model.changed ? QStringLiteral("warning") : QStringLiteral("key");
    model.title = model.changed ? QStringLiteral("HOST KEY CHANGED!") : QStringLiteral("Unknown host");
    if (model.changed)
        model.warning =
            QStringLiteral("The host key does not match the one previously accepted. This could mean "
                           "a man-in-the-middle attack.");
    model.address = host + QLatin1Char(':') + QString::number(port);
    model.keyType = keyType;
    model.fingerprint = fingerprint;
    model.acceptLabel = model.changed ? QStringLiteral("Accept anyway") : QStringLiteral("Accept");
    return model;
}

LoginQuestionsPromptModel LoginQuestionsPromptModel::make(const QString& host, int port,
                                                          const QString& username,
                                                          const ssh::KbdInteractiveRound& round) {
    LoginQuestionsPromptModel model;
    model.title = QStringLiteral("Login to %1@%2:%3").arg(username, host).arg(port);
    model.name = serverText(round.name);
    model.instruction = serverText(round.instruction);
    for (const auto& question : round.questions)
        model.questions.append({serverText(question.text), question.echo});
    return model;
}

QCoro::Task<std::optional<QString>> promptPassword(QPointer<ConnectionContext> context, Server server) {
    if (!shown(context))
        co_return std::nullopt;
    auto answer = context->askPassword(PasswordPromptModel::forServer(server));
    co_return co_await answer;
}

QCoro::Task<bool> promptHostKey(QPointer<ConnectionContext> context, QString host, int port, QString keyType,
                                QString fingerprint, HostKeyStatus status, QObject* owner) {
    if (!shown(context))
        co_return false;
    auto answer =
        context->askHostKey(HostKeyPromptModel::make(host, port, keyType, fingerprint, status), owner);
    co_return co_await answer;
}

QCoro::Task<std::optional<QStringList>> promptLoginQuestions(QPointer<ConnectionContext> context,
                                                             QString host, int port, QString username,
                                                             ssh::KbdInteractiveRound round, QObject* owner) {
    if (!shown(context))
        co_return std::nullopt;
    auto answer =
        context->askLoginQuestions(LoginQuestionsPromptModel::make(host, port, username, round), owner);
    co_return co_await answer;
}

namespace {

// A session asks only once its connection is under way, after it has been made and bound here.
HostKeyPrompt promptOwnedBy(QPointer<ConnectionContext> context,
                            std::shared_ptr<QPointer<SshSession>> owner) {
    return
        [context, owner](QString host, int port, QString keyType, QString fingerprint, HostKeyStatus status) {
            return promptHostKey(context, std::move(host), port, std::move(keyType), std::move(fingerprint),
                                 status, owner->data());
        };
}

KbdInteractivePrompt questionsOwnedBy(QPointer<ConnectionContext> context,
                                      std::shared_ptr<QPointer<SshSession>> owner) {
    return [context, owner](QString host, int port, QString username, ssh::KbdInteractiveRound round) {
        return promptLoginQuestions(context, std::move(host), port, std::move(username), std::move(round),
                                    owner->data());
    };
}

QCoro::Task<ConnectionSpec> savedHostSpec(QPointer<ConnectionContext> context, ServersRepo& servers,
                                          IdentitiesRepo& identities, qint64 serverId) {
    auto load = servers.getById(serverId);
    const Server server = co_await load;
    auto build = specForServer(context, servers, identities, server);
    ConnectionSpec spec = co_await build;
    servers.touch(serverId);
    co_return spec;
}

} // namespace

SshSession* openSession(QPointer<ConnectionContext> context, SshSessionManager& sessions,
                        const ConnectionSpec& spec, bool autoInstallImageHelper) {
    auto owner = std::make_shared<QPointer<SshSession>>();
    SshSession* session = sessions.open(spec, promptOwnedBy(context, owner), autoInstallImageHelper,
                                        questionsOwnedBy(context, owner));
    *owner = session;
    return session;
}

SshSession* reopenSession(QPointer<ConnectionContext> context, SshSessionManager& sessions, SshSession* ended,
                          const ConnectionSpec& spec, bool autoInstallImageHelper) {
    auto owner = std::make_shared<QPointer<SshSession>>();
    SshSession* session = sessions.reconnect(ended, spec, promptOwnedBy(context, owner),
                                             autoInstallImageHelper, questionsOwnedBy(context, owner));
    *owner = session;
    return session;
}

ReconnectSpec savedHostReconnect(QPointer<ConnectionContext> context, ServersRepo& servers,
                                 IdentitiesRepo& identities, qint64 serverId) {
    return [context, &servers, &identities, serverId] {
        return savedHostSpec(context, servers, identities, serverId);
    };
}

QCoro::Task<ConnectionSpec> specForServer(QPointer<ConnectionContext> context, ServersRepo& servers,
                                          IdentitiesRepo& identities, Server server, bool allowPasswordPrompt,
                                          std::shared_ptr<QSet<qint64>> seen) {
    if (!seen)
        seen = std::make_shared<QSet<qint64>>();
    if (seen->contains(server.id))
        throw ConnectArgumentError(
            (QStringLiteral("Jump host chain has a cycle at \"") + server.label + QLatin1Char('"'))
                .toStdString());
    seen->insert(server.id);

    ConnectionSpec spec;
    spec.host = server.host;
    spec.port = server.port;
    spec.username = server.username;
    spec.useMosh = server.useMosh;

    if (!server.identityId) {
        if (allowPasswordPrompt) {
            // Answers none once the screen is gone, which aborts below.
            auto ask = promptPassword(context, server);
            std::optional<QString> password = co_await ask;
            if (!password)
                throw ConnectAborted();
            spec.password = std::move(password);
        }
    } else {
        auto loadIdentity = identities.getById(*server.identityId);
        const Identity identity = co_await loadIdentity;
        auto loadSecret = identities.readSecret(identity.id);
        std::optional<QString> secret = co_await loadSecret;
        if (!secret) {
            if (shown(context))
                context->showMessage(QStringLiteral("No secret stored for identity \"") + identity.label +
                                     QLatin1Char('"'));
            throw ConnectAborted();
        }
        if (identity.kind == QStringLiteral("key")) {
            spec.privateKeyPem = std::move(secret);
            auto loadPassphrase = identities.readPassphrase(identity.id);
            spec.passphrase = co_await loadPassphrase;
        } else {
            spec.password = std::move(secret);
        }
    }

    if (server.jumpServerId) {
        auto loadJump = servers.getById(*server.jumpServerId);
        const Server jump = co_await loadJump;
        if (!shown(context))
            throw ConnectAborted();
        auto buildJump = specForServer(context, servers, identities, jump, false, seen);
        ConnectionSpec jumpSpec = co_await buildJump;
        for (auto& hop : jumpSpec.jumps)
            spec.jumps.push_back(std::move(hop));
        jumpSpec.jumps.clear();
        jumpSpec.useMosh = false;
        spec.jumps.push_back(std::move(jumpSpec));
    }
    co_return spec;
}

QCoro::Task<> connectToServer(QPointer<ConnectionContext> context, ConnectionServices services,
                              Server server) {
    ConnectionSpec spec;
    try {
        auto build = specForServer(context, services.servers, services.identities, server);
        spec = co_await build;
    } catch (const ConnectAborted&) {
        co_return;
    } catch (const ConnectArgumentError& e) {
        if (shown(context))
            context->showMessage(QString::fromUtf8(e.what()));
        co_return;
    }
    if (!shown(context))
        co_return;
    // Not waited for: the last-used time is a side matter of opening the host.
    services.servers.touch(server.id);
    const bool autoInstall = services.autoInstallImageHelper ? services.autoInstallImageHelper() : false;
    if (services.agentSettings)
        services.agentSettings().applyTo(spec);
    SshSession* session = openSession(context, services.sessions, spec, autoInstall);
    session->setReconnectSpec(savedHostReconnect(context, services.servers, services.identities, server.id));
}

} // namespace otterterm
