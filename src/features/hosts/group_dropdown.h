#pragma once

#include "data/db/records.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace otterterm {

class HostDialogs;

// The group chooser of the host editor, labelled "Group": "Ungrouped", the groups in list order,
// then "New group…", which runs the new-group dialog.
class GroupDropdown : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QStringList entries READ entries NOTIFY changed)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(QVariant value READ valueVariant NOTIFY changed)
public:
    static constexpr qint64 newGroupValue = -1;

    explicit GroupDropdown(HostDialogs& dialogs, QObject* parent = nullptr);

    QString label() const { return QStringLiteral("Group"); }
    QStringList entries() const;
    int currentIndex() const;
    QVariant valueVariant() const;

    void setGroups(QList<HostGroup> groups);
    const QList<HostGroup>& groups() const { return m_groups; }
    void setValue(std::optional<qint64> value);
    // The value when a group with that id is offered, otherwise no group.
    std::optional<qint64> shownValue() const;
    // The entry's value: none, a group id, or newGroupValue.
    std::optional<qint64> valueAt(int index) const;

    // Called with the new value after every choice.
    std::function<void(std::optional<qint64>)> onChanged;

    Q_INVOKABLE void choose(int index);
    QCoro::Task<> chooseAsync(int index);

signals:
    void changed();

private:
    HostDialogs& m_dialogs;
    QList<HostGroup> m_groups;
    std::optional<qint64> m_value;
};

} // namespace otterterm
