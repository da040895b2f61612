#include "features/hosts/host_list_model.h"

#include "data/repos/host_groups_repo.h"
#include "data/repos/identities_repo.h"
#include "data/repos/servers_repo.h"

#include <QHash>
#include <QSet>

namespace otterterm {

HostListModel::HostListModel(HostsServices services, HostDialogs& dialogs, QObject* parent)
    : QAbstractListModel(parent)
    , m_services(std::move(services))
    , m_dialogs(dialogs) {
    m_lastState = state();
    m_services.groups.watchAll(
        this,
        [this](const QList<HostGroup>& groups) {
            m_groups = groups;
            m_groupsError.clear();
            rebuild();
        },
        [this](const QString& error) {
            m_groupsError = error;
            rebuild();
        });
    m_services.servers.watchAll(
        this,
        [this](const QList<Server>& servers) {
            m_servers = servers;
            m_serversError.clear();
            rebuild();
        },
        [this](const QString& error) {
            m_serversError = error;
            rebuild();
        });
    m_services.identities.watchAll(this, [this](const QList<Identity>& identities) {
        m_identities = identities;
        rebuild();
    });
}

int HostListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> HostListModel::roleNames() const {
    return {{KindRole, "kind"},
            {RowKeyRole, "rowKey"},
            {IsHeaderRole, "isHeader"},
            {SectionIndexRole, "sectionIndex"},
            {InGroupRole, "inGroup"},
            {GroupIdRole, "groupId"},
            {DraggableRole, "draggable"},
            {NameRole, "name"},
            {UpperNameRole, "upperName"},
            {HostCountRole, "hostCount"},
            {CollapsedRole, "collapsed"},
            {ChevronVisibleRole, "chevronVisible"},
            {HasMenuRole, "hasMenu"},
            {ServerIdRole, "serverId"},
            {TitleRole, "title"},
            {CompactSubtitleRole, "compactSubtitle"},
            {FullSubtitleRole, "fullSubtitle"},
            {IdentityTextRole, "identityText"},
            {HostRole, "host"},
            {PortRole, "port"},
            {UsernameRole, "username"},
            {UseMoshRole, "useMosh"}};
}

QVariant HostListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Entry& entry = m_rows[index.row()];
    const HostListRow& row = entry.row;
    const HostGroupSection& section = row.section;
    const bool header = row.isHeader();
    const bool inGroup = section.group.has_value();
    switch (role) {
    case KindRole:
        return header ? QStringLiteral("header") : QStringLiteral("host");
    case RowKeyRole:
        return row.key();
    case IsHeaderRole:
        return header;
    case SectionIndexRole:
        return entry.sectionIndex;
    case InGroupRole:
        return inGroup;
    case GroupIdRole:
        return inGroup ? QVariant(section.group->id) : QVariant();
    case DraggableRole:
        return !header || inGroup;
    case NameRole:
        return section.name();
    case UpperNameRole:
        return section.name().toUpper();
    case HostCountRole:
        return int(section.members.size());
    case CollapsedRole:
        return section.collapsed();
    case ChevronVisibleRole:
    case HasMenuRole:
        return inGroup;
    default:
        break;
    }
    if (header || !row.server)
        return {};
    const Server& server = *row.server;
    const QString address = server.username + QLatin1Char('@') + server.host;
    switch (role) {
    case ServerIdRole:
        return server.id;
    case TitleRole:
        return server.label;
    case CompactSubtitleRole:
        return address;
    case FullSubtitleRole:
        return address + QLatin1Char(':') + QString::number(server.port) + QStringLiteral(" · ") +
               entry.identityText;
    case IdentityTextRole:
        return entry.identityText;
    case HostRole:
        return server.host;
    case PortRole:
        return server.port;
    case UsernameRole:
        return server.username;
    case UseMoshRole:
        return server.useMosh;
    default:
        return {};
    }
}

QString HostListModel::state() const {
    if (!m_groupsError.isEmpty() || !m_serversError.isEmpty())
        return QStringLiteral("error");
    if (!m_groups || !m_servers)
        return QStringLiteral("loading");
    return m_sections.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString HostListModel::errorText() const {
    const QString& error = !m_groupsError.isEmpty() ? m_groupsError : m_serversError;
    return error.isEmpty() ? QString() : QStringLiteral("Failed to load hosts: ") + error;
}

QList<HostListRow> HostListModel::rows() const {
    QList<HostListRow> rows;
    rows.reserve(m_rows.size());
    for (const Entry& entry : m_rows)
        rows.append(entry.row);
    return rows;
}

QString HostListModel::identityText(const Server& server) const {
    if (!server.identityId)
        return QStringLiteral("ask for password");
    const Identity* identity = findById(m_identities, *server.identityId);
    return identity ? identity->label : QStringLiteral("?");
}

void HostListModel::rebuild() {
    const bool ready = m_groups && m_servers && m_groupsError.isEmpty() && m_serversError.isEmpty();
    m_sections = ready ? buildHostGroupSections(*m_groups, *m_servers) : QList<HostGroupSection>();

    QHash<qint64, int> indexOfGroup;
    int ungroupedIndex = -1;
    for (int i = 0; i < m_sections.size(); ++i) {
        if (const std::optional<qint64> id = m_sections[i].groupId())
            indexOfGroup.insert(*id, i);
        else
            ungroupedIndex = i;
    }
    QList<Entry> entries;
    const QList<HostListRow> rows = buildHostListRows(m_sections);
    entries.reserve(rows.size());
    for (const HostListRow& row : rows) {
        const std::optional<qint64> id = row.section.groupId();
        Entry entry{row, id ? indexOfGroup.value(*id) : ungroupedIndex, {}};
        if (row.server)
            entry.identityText = identityText(*row.server);
        entries.append(std::move(entry));
    }
    applyEntries(std::move(entries));

    const QString now = state();
    if (now != m_lastState || now == QLatin1String("error")) {
        m_lastState = now;
        emit stateChanged();
    }
}

bool HostListModel::sameDisplay(const Entry& a, const Entry& b) {
    if (a.sectionIndex != b.sectionIndex || a.identityText != b.identityText || a.row.kind != b.row.kind ||
        a.row.section.group != b.row.section.group)
        return false;
    if (a.row.isHeader())
        return a.row.section.members.size() == b.row.section.members.size();
    return a.row.server == b.row.server;
}

void HostListModel::applyEntries(QList<Entry> entries) {
    const int before = int(m_rows.size());
    QSet<QString> keys;
    for (const Entry& entry : entries)
        keys.insert(entry.row.key());
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (keys.contains(m_rows[i].row.key()))
            continue;
        int first = i;
        while (first > 0 && !keys.contains(m_rows[first - 1].row.key()))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const QString key = entries[i].row.key();
        if (i >= m_rows.size() || m_rows[i].row.key() != key) {
            int found = i + 1;
            while (found < m_rows.size() && m_rows[found].row.key() != key)
                ++found;
            if (found >= m_rows.size()) {
                beginInsertRows({}, i, i);
                m_rows.insert(i, entries[i]);
                endInsertRows();
                continue;
            }
            beginMoveRows({}, found, found, {}, i);
            m_rows.move(found, i);
            endMoveRows();
        }
        const bool same = sameDisplay(m_rows[i], entries[i]);
        m_rows[i] = entries[i];
        if (!same)
            emit dataChanged(index(i), index(i));
    }
    if (m_rows.size() != before)
        emit countChanged();
}

std::optional<Server> HostListModel::serverById(qint64 id) const {
    const Server* server = m_servers ? findById(*m_servers, id) : nullptr;
    return server ? std::optional<Server>(*server) : std::nullopt;
}

std::optional<HostGroup> HostListModel::groupById(qint64 id) const {
    const HostGroup* group = m_groups ? findById(*m_groups, id) : nullptr;
    return group ? std::optional<HostGroup>(*group) : std::nullopt;
}

void HostListModel::openHost(qint64 serverId, bool compact) {
    const std::optional<Server> server = serverById(serverId);
    if (!server)
        return;
    if (!compact && hideHostList)
        hideHostList();
    if (onOpen)
        onOpen(*server);
}

void HostListModel::toggleCollapsed(qint64 groupId) {
    if (const std::optional<HostGroup> group = groupById(groupId))
        runDetached(m_services.groups.setCollapsed(group->id, !group->collapsed), "collapse group");
}

void HostListModel::drop(int oldIndex, int newIndex) {
    if (const std::optional<HostListMove> move =
            resolveHostListReorder(m_sections, rows(), oldIndex, newIndex))
        applyMove(*move);
}

void HostListModel::dropBefore(int oldIndex, int insertBeforeIndex) {
    drop(oldIndex, insertBeforeIndex > oldIndex ? insertBeforeIndex - 1 : insertBeforeIndex);
}

void HostListModel::applyMove(const HostListMove& move) {
    if (const MoveHost* host = std::get_if<MoveHost>(&move))
        runDetached(m_services.servers.moveToGroup(host->serverId, host->groupId, host->index), "move host");
    else if (const ReorderGroups* groups = std::get_if<ReorderGroups>(&move))
        runDetached(m_services.groups.reorder(groups->orderedIds), "reorder groups");
}

void HostListModel::addHost() {
    if (onEdit)
        onEdit(std::nullopt);
}

void HostListModel::editHost(qint64 serverId) {
    if (const std::optional<Server> server = serverById(serverId); server && onEdit)
        onEdit(server);
}

void HostListModel::deleteHost(qint64 serverId) {
    if (const std::optional<Server> server = serverById(serverId))
        runDetached(m_dialogs.confirmDelete(*server), "delete host");
}

void HostListModel::moveHostToGroup(qint64 serverId, QObject* screen) {
    if (const std::optional<Server> server = serverById(serverId))
        runDetached(m_dialogs.showMoveToGroupDialog(*server, ScreenGuard(screen)), "move host");
}

void HostListModel::newGroup() {
    runDetached(m_dialogs.showNewGroupDialog(), "new group");
}

void HostListModel::renameGroup(qint64 groupId) {
    if (const std::optional<HostGroup> group = groupById(groupId))
        runDetached(m_dialogs.showRenameGroupDialog(*group), "rename group");
}

void HostListModel::deleteGroup(qint64 groupId) {
    if (const std::optional<HostGroup> group = groupById(groupId))
        runDetached(m_dialogs.confirmDeleteGroup(*group), "delete group");
}

} // namespace otterterm
