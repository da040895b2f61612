#pragma once

#include "data/db/records.h"
#include "features/hosts/host_prompts.h"
#include "features/hosts/hosts_services.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace otterterm {

// The group dialogs and the host delete confirmation: they ask through their prompts and
// store the answers through the repositories.
class HostDialogs : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* namePrompt READ namePromptObject CONSTANT)
    Q_PROPERTY(QObject* confirmPrompt READ confirmPromptObject CONSTANT)
    Q_PROPERTY(QObject* movePrompt READ movePromptObject CONSTANT)
public:
    explicit HostDialogs(HostsServices services, QObject* parent = nullptr);

    NamePrompt& namePrompt() { return m_name; }
    ConfirmPrompt& confirmPrompt() { return m_confirm; }
    MoveToGroupPrompt& movePrompt() { return m_move; }

    // The new group's id, or none when cancelled.
    QCoro::Task<std::optional<qint64>> showNewGroupDialog();
    QCoro::Task<> showRenameGroupDialog(HostGroup group);
    QCoro::Task<> confirmDeleteGroup(HostGroup group);
    // Deleting a host asks first.
    QCoro::Task<> confirmDelete(Server server);
    QCoro::Task<> showMoveToGroupDialog(Server server, ScreenGuard screen = {});

    static QString deleteLabel();
    static QString deleteGroupTitle(const HostGroup& group);
    static QString deleteGroupText();
    static QString deleteHostTitle(const Server& server);
    static QString moveTitle(const Server& server);

private:
    QObject* namePromptObject() { return &m_name; }
    QObject* confirmPromptObject() { return &m_confirm; }
    QObject* movePromptObject() { return &m_move; }

    HostsServices m_services;
    NamePrompt m_name;
    ConfirmPrompt m_confirm;
    MoveToGroupPrompt m_move;
};

} // namespace otterterm
