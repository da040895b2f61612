#include "features/hosts/group_dropdown.h"

#include "features/hosts/host_dialogs.h"
#include "features/hosts/hosts_services.h"

#include <QPointer>

namespace otterterm {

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
