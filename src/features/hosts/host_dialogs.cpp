#include "features/hosts/host_dialogs.h"

#include "data/repos/host_groups_repo.h"
#include "data/repos/servers_repo.h"

namespace otterterm {

HostDialogs::HostDialogs(HostsServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {}

QString HostDialogs::deleteLabel() {
    return QStringLiteral("Delete");
}

QString HostDialogs::deleteGroupTitle(const HostGroup& group) {
    return QStringLiteral("Delete group \"") + group.name + QStringLiteral("\"?");
}

QString HostDialogs::deleteGroupText() {
    return QStringLiteral("The hosts in it are kept and move to Ungrouped.");
}

QString HostDialogs::deleteHostTitle(const Server& server) {
    return QStringLiteral("Delete \"") + server.label + QStringLiteral("\"?");
}

QString HostDialogs::moveTitle(const Server& server) {
    return QStringLiteral("Move \"") + server.label + QStringLiteral("\" to");
}

QCoro::Task<std::optional<qint64>> HostDialogs::showNewGroupDialog() {
    auto ask = m_name.ask(QStringLiteral("New group"));
    const std::optional<QString> name = co_await ask;
    if (!name)
        co_return std::nullopt;
    auto add = m_services.groups.add(*name);
    const qint64 id = co_await add;
    co_return id;
}

QCoro::Task<> HostDialogs::showRenameGroupDialog(HostGroup group) {
    auto ask = m_name.ask(QStringLiteral("Rename group"), group.name);
    const std::optional<QString> name = co_await ask;
    if (!name)
        co_return;
    auto rename = m_services.groups.rename(group.id, *name);
    co_await rename;
}

QCoro::Task<> HostDialogs::confirmDeleteGroup(HostGroup group) {
    auto ask = m_confirm.ask(deleteGroupTitle(group), deleteGroupText(), deleteLabel());
    if (!co_await ask)
        co_return;
    auto remove = m_services.groups.remove(group.id);
    co_await remove;
}

QCoro::Task<> HostDialogs::confirmDelete(Server server) {
    auto ask = m_confirm.ask(deleteHostTitle(server), {}, deleteLabel());
    if (!co_await ask)
        co_return;
    auto remove = m_services.servers.remove(server.id);
    co_await remove;
}

QCoro::Task<> HostDialogs::showMoveToGroupDialog(Server server, ScreenGuard screen) {
    auto load = m_services.groups.getAll();
    const QList<HostGroup> groups = co_await load;
    if (!screen.shown())
        co_return;
    auto ask = m_move.ask(moveTitle(server), groups, server.groupId);
    const std::optional<GroupChoice> choice = co_await ask;
    if (!choice || !screen.shown())
        co_return;
    std::optional<qint64> target = choice->groupId;
    if (choice->isNew) {
        auto create = showNewGroupDialog();
        target = co_await create;
        if (!target || !screen.shown())
            co_return;
    }
    auto move = m_services.servers.moveToGroup(server.id, target);
    co_await move;
}

} // namespace otterterm
