#include "features/hosts/host_dialogs.h"

#include "data/repos/host_groups_repo.h"
#include "data/repos/servers_repo.h"
#include "features/prompt_answer.h"

#include <QCoroFuture>
#include <QPointer>
#include <QVariantMap>

namespace otterterm {

void NamePrompt::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

QCoro::Task<std::optional<QString>> NamePrompt::ask(QString title, QString initial) {
    close(std::nullopt);
    QFuture<std::optional<QString>> answer = awaitAnswer(m_pending);
    m_open = true;
    m_title = std::move(title);
    m_text = std::move(initial);
    m_error.clear();
    emit changed();
    co_return co_await answer;
}

void NamePrompt::submit() {
    if (!m_open)
        return;
    const QString name = m_text.trimmed();
    if (name.isEmpty()) {
        m_error = QStringLiteral("Required");
        emit changed();
        return;
    }
    close(name);
}

void NamePrompt::cancel() {
    close(std::nullopt);
}

void NamePrompt::close(std::optional<QString> answer) {
    if (!m_open)
        return;
    m_open = false;
    m_text.clear(); // the typed text is not kept once the dialog is gone
    m_error.clear();
    deliverAnswer(*this, m_pending, std::move(answer));
}

QCoro::Task<bool> ConfirmPrompt::ask(QString title, QString text) {
    answer(false);
    QFuture<bool> yes = awaitAnswer(m_pending);
    m_open = true;
    m_title = std::move(title);
    m_text = std::move(text);
    emit changed();
    co_return co_await yes;
}

void ConfirmPrompt::answer(bool yes) {
    if (!m_open)
        return;
    m_open = false;
    deliverAnswer(*this, m_pending, yes);
}

QVariantList MoveToGroupPrompt::choices() const {
    QVariantList list;
    for (qsizetype i = 0; i < m_choices.size(); ++i) {
        const GroupChoice& choice = m_choices[i];
        const bool checked = !choice.isNew && choice.groupId == m_current;
        list.append(QVariantMap{{QStringLiteral("text"), m_texts.value(i)},
                                {QStringLiteral("checked"), checked},
                                {QStringLiteral("isNew"), choice.isNew}});
    }
    return list;
}

QList<GroupChoice> MoveToGroupPrompt::choicesFor(const QList<HostGroup>& groups) {
    QList<GroupChoice> choices;
    for (const HostGroup& group : groups)
        choices.append(GroupChoice{group.id, false});
    choices.append(GroupChoice{std::nullopt, false});
    choices.append(GroupChoice{std::nullopt, true});
    return choices;
}

QCoro::Task<std::optional<GroupChoice>> MoveToGroupPrompt::ask(QString title, QList<HostGroup> groups,
                                                               std::optional<qint64> currentGroupId) {
    dismiss();
    QFuture<int> chosen = awaitAnswer(m_pending);
    m_open = true;
    m_title = std::move(title);
    m_choices = choicesFor(groups);
    m_texts.clear();
    for (const HostGroup& group : groups)
        m_texts.append(group.name);
    m_texts << QStringLiteral("Ungrouped") << QStringLiteral("New group…");
    m_current = currentGroupId;
    const QList<GroupChoice> choices = m_choices;
    emit changed();
    const int index = co_await chosen;
    if (index < 0 || index >= choices.size())
        co_return std::nullopt;
    co_return choices[index];
}

void MoveToGroupPrompt::choose(int index) {
    if (!m_open)
        return;
    m_open = false;
    deliverAnswer(*this, m_pending, index);
}

void MoveToGroupPrompt::dismiss() {
    choose(-1);
}

HostDialogs::HostDialogs(HostsServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {}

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
    auto ask = m_confirm.ask(deleteGroupTitle(group), deleteGroupText());
    if (!co_await ask)
        co_return;
    auto remove = m_services.groups.remove(group.id);
    co_await remove;
}

QCoro::Task<> HostDialogs::confirmDelete(Server server) {
    auto ask = m_confirm.ask(deleteHostTitle(server));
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

GroupDropdown::GroupDropdown(HostDialogs& dialogs, QObject* parent)
    : QObject(parent)
    , m_dialogs(dialogs) {}

QStringList GroupDropdown::entries() const {
    QStringList list{QStringLiteral("Ungrouped")};
    for (const HostGroup& group : m_groups)
        list.append(group.name);
    list.append(QStringLiteral("New group…"));
    return list;
}

int GroupDropdown::currentIndex() const {
    const std::optional<qint64> shown = shownValue();
    if (!shown)
        return 0;
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].id == *shown)
            return int(i) + 1;
    }
    return 0;
}

QVariant GroupDropdown::valueVariant() const {
    const std::optional<qint64> shown = shownValue();
    return shown ? QVariant(*shown) : QVariant();
}

void GroupDropdown::setGroups(QList<HostGroup> groups) {
    if (groups == m_groups)
        return;
    m_groups = std::move(groups);
    emit changed();
}

void GroupDropdown::setValue(std::optional<qint64> value) {
    if (value == m_value)
        return;
    m_value = value;
    emit changed();
}

std::optional<qint64> GroupDropdown::shownValue() const {
    if (!m_value)
        return std::nullopt;
    for (const HostGroup& group : m_groups) {
        if (group.id == *m_value)
            return m_value;
    }
    return std::nullopt;
}

std::optional<qint64> GroupDropdown::valueAt(int index) const {
    if (index >= 1 && index <= m_groups.size())
        return m_groups[index - 1].id;
    if (index == m_groups.size() + 1)
        return newGroupValue;
    return std::nullopt;
}

void GroupDropdown::choose(int index) {
    runDetached(chooseAsync(index), "group choice");
}

QCoro::Task<> GroupDropdown::chooseAsync(int index) {
    QPointer<GroupDropdown> self(this);
    std::optional<qint64> value = valueAt(index);
    if (value == newGroupValue) {
        auto create = m_dialogs.showNewGroupDialog();
        const std::optional<qint64> created = co_await create;
        // The editor that owns this dropdown may have closed while the name was asked for.
        if (!self)
            co_return;
        value = created ? created : shownValue();
    }
    m_value = value;
    emit changed();
    if (onChanged)
        onChanged(value);
}

} // namespace otterterm
