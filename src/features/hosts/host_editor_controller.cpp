#include "features/hosts/host_editor_controller.h"

#include "data/repos/host_groups_repo.h"
#include "data/repos/identities_repo.h"
#include "data/repos/servers_repo.h"
#include "features/prompts/field_checks.h"

namespace otterterm {

namespace {

QCoro::Task<> openById(HostEditorController* editor, ServersRepo& servers, qint64 serverId) {
    QPointer<HostEditorController> guard(editor);
    auto load = servers.getById(serverId);
    const Server server = co_await load;
    if (guard)
        guard->showServerEditDialog(server);
}

template <class T> int indexOfId(const QList<T>& list, std::optional<qint64> id) {
    if (!id)
        return -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == *id)
            return int(i);
    }
    return -1;
}

} // namespace

HostEditorController::HostEditorController(HostsServices services, HostDialogs& dialogs, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_groupDropdown(dialogs, this) {
    m_groupDropdown.onChanged = [this](std::optional<qint64> id) { setGroupId(id); };
    m_services.identities.watchAll(this, [this](const QList<Identity>& identities) {
        m_identities = identities;
        resetStaleChoices();
        emit changed();
    });
    m_services.servers.watchAll(this, [this](const QList<Server>& servers) {
        m_servers = servers;
        resetStaleChoices();
        emit changed();
    });
    m_services.groups.watchAll(this, [this](const QList<HostGroup>& groups) {
        m_groups = groups;
        m_groupDropdown.setGroups(groups);
        resetStaleChoices();
        emit changed();
    });
}

void HostEditorController::showServerEditDialog(std::optional<Server> server) {
    ++m_generation;
    m_server = std::move(server);
    if (m_server) {
        m_label = m_server->label;
        m_host = m_server->host;
        m_port = QString::number(m_server->port);
        m_username = m_server->username;
        m_identityId = m_server->identityId;
        m_jumpServerId = m_server->jumpServerId;
        m_groupId = m_server->groupId;
        m_useMosh = m_server->useMosh;
    } else {
        m_label.clear();
        m_host.clear();
        m_port = QStringLiteral("22");
        m_username.clear();
        m_identityId.reset();
        m_jumpServerId.reset();
        m_groupId.reset();
        m_useMosh = false;
    }
    m_labelError.clear();
    m_hostError.clear();
    m_portError.clear();
    m_usernameError.clear();
    m_saving = false;
    m_groupDropdown.setValue(m_groupId);
    m_open = true;
    resetStaleChoices();
    emit changed();
}

void HostEditorController::openNew() {
    showServerEditDialog(std::nullopt);
}

void HostEditorController::openEdit(qint64 serverId) {
    if (const Server* server = m_servers ? findById(*m_servers, serverId) : nullptr) {
        showServerEditDialog(*server);
        return;
    }
    runDetached(openById(this, m_services.servers, serverId), "open host editor");
}

void HostEditorController::cancel() {
    if (!m_open)
        return;
    ++m_generation;
    m_open = false;
    m_saving = false;
    emit changed();
}

QString HostEditorController::title() const {
    return editing() ? QStringLiteral("Edit host") : QStringLiteral("Add host");
}

void HostEditorController::setLabel(const QString& text) {
    if (text != m_label) {
        m_label = text;
        emit changed();
    }
}

void HostEditorController::setHost(const QString& text) {
    if (text != m_host) {
        m_host = text;
        emit changed();
    }
}

void HostEditorController::setPort(const QString& text) {
    if (text != m_port) {
        m_port = text;
        emit changed();
    }
}

void HostEditorController::setUsername(const QString& text) {
    if (text != m_username) {
        m_username = text;
        emit changed();
    }
}

void HostEditorController::setUseMosh(bool on) {
    if (on != m_useMosh) {
        m_useMosh = on;
        emit changed();
    }
}

QStringList HostEditorController::identityChoices() const {
    QStringList list{QStringLiteral("None — ask for password")};
    for (const Identity& identity : m_identities.value_or(QList<Identity>()))
        list.append(identity.label);
    return list;
}

int HostEditorController::identityIndex() const {
    return indexOfId(m_identities.value_or(QList<Identity>()), m_identityId) + 1;
}

void HostEditorController::setIdentityIndex(int index) {
    const QList<Identity> identities = m_identities.value_or(QList<Identity>());
    setIdentityId(index >= 1 && index <= identities.size() ? std::optional<qint64>(identities[index - 1].id)
                                                           : std::nullopt);
}

void HostEditorController::setIdentityId(std::optional<qint64> id) {
    if (id != m_identityId) {
        m_identityId = id;
        emit changed();
    }
}

QList<Server> HostEditorController::jumpHosts() const {
    QList<Server> hosts;
    for (const Server& server : m_servers.value_or(QList<Server>())) {
        if (!m_server || server.id != m_server->id)
            hosts.append(server);
    }
    return hosts;
}

QStringList HostEditorController::jumpChoices() const {
    QStringList list{QStringLiteral("None — connect directly")};
    for (const Server& server : jumpHosts())
        list.append(server.label);
    return list;
}

int HostEditorController::jumpIndex() const {
    return indexOfId(jumpHosts(), m_jumpServerId) + 1;
}

void HostEditorController::setJumpIndex(int index) {
    const QList<Server> hosts = jumpHosts();
    setJumpServerId(index >= 1 && index <= hosts.size() ? std::optional<qint64>(hosts[index - 1].id)
                                                        : std::nullopt);
}

void HostEditorController::setJumpServerId(std::optional<qint64> id) {
    if (id != m_jumpServerId) {
        m_jumpServerId = id;
        emit changed();
    }
}

void HostEditorController::setGroupId(std::optional<qint64> id) {
    m_groupDropdown.setValue(id);
    if (id != m_groupId) {
        m_groupId = id;
        emit changed();
    }
}

void HostEditorController::resetStaleChoices() {
    // A list that has not loaded yet resets nothing: the host's stored choices stay until it can be
    // told whether they still exist.
    if (!m_open)
        return;
    if (m_identityId && m_identities && !findById(*m_identities, *m_identityId))
        m_identityId.reset();
    if (m_jumpServerId && m_servers && !findById(jumpHosts(), *m_jumpServerId))
        m_jumpServerId.reset();
    if (m_groupId && m_groups && !findById(*m_groups, *m_groupId)) {
        m_groupId.reset();
        m_groupDropdown.setValue(std::nullopt);
    }
}

bool HostEditorController::runChecks() {
    m_labelError = requiredError(m_label);
    m_hostError = requiredError(m_host);
    m_portError = validatePort(m_port);
    m_usernameError = requiredError(m_username);
    emit changed();
    return m_labelError.isEmpty() && m_hostError.isEmpty() && m_portError.isEmpty() &&
           m_usernameError.isEmpty();
}

void HostEditorController::save() {
    runDetached(saveAsync(), "save host");
}

QCoro::Task<bool> HostEditorController::saveAsync() {
    if (!m_open || m_saving)
        co_return false;
    if (!runChecks())
        co_return false;
    QPointer<HostEditorController> guard(this);
    const int generation = m_generation;
    const std::optional<Server> original = m_server;

    ServersCompanion columns;
    columns.label = m_label.trimmed();
    columns.host = m_host.trimmed();
    columns.port = *parsePort(m_port);
    columns.username = m_username.trimmed();
    columns.identityId = m_identityId;
    columns.jumpServerId = m_jumpServerId;
    columns.useMosh = m_useMosh;
    const std::optional<qint64> groupId = m_groupId;
    ServersRepo& servers = m_services.servers;
    const auto showMessage = m_services.showMessage;

    m_saving = true;
    emit changed();
    try {
        if (original) {
            auto update = servers.update(original->id, columns);
            co_await update;
            if (groupId != original->groupId) {
                auto move = servers.moveToGroup(original->id, groupId);
                co_await move;
            }
        } else {
            columns.groupId = groupId;
            auto add = servers.add(columns);
            co_await add;
        }
    } catch (const std::exception& error) {
        if (guard && guard->m_generation == generation) {
            guard->m_saving = false;
            emit guard->changed();
            if (showMessage)
                showMessage(QStringLiteral("Failed to save host: ") + QString::fromUtf8(error.what()));
        }
        co_return false;
    }
    if (guard && guard->m_generation == generation) {
        guard->m_saving = false;
        guard->m_open = false;
        ++guard->m_generation;
        emit guard->changed();
    }
    co_return true;
}

} // namespace otterterm
