#pragma once

#include "features/hosts/group_dropdown.h"
#include "features/hosts/host_dialogs.h"
#include "features/hosts/hosts_services.h"

#include <QObject>
#include <QStringList>
#include <optional>

namespace otterterm {

// The host editor ("Add host" / "Edit host"): its fields and choices, their checks, the reset of
// choices that no longer name an offered entry, and saving.
class HostEditorController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY changed)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(bool useMosh READ useMosh WRITE setUseMosh NOTIFY changed)
    Q_PROPERTY(QString labelError READ labelError NOTIFY changed)
    Q_PROPERTY(QString hostError READ hostError NOTIFY changed)
    Q_PROPERTY(QString portError READ portError NOTIFY changed)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
    // "None — ask for password", then the identities' labels.
    Q_PROPERTY(QStringList identityChoices READ identityChoices NOTIFY changed)
    Q_PROPERTY(int identityIndex READ identityIndex WRITE setIdentityIndex NOTIFY changed)
    // "None — connect directly", then the labels of the other saved hosts.
    Q_PROPERTY(QStringList jumpChoices READ jumpChoices NOTIFY changed)
    Q_PROPERTY(int jumpIndex READ jumpIndex WRITE setJumpIndex NOTIFY changed)
    Q_PROPERTY(QObject* groupDropdown READ groupDropdownObject CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
public:
    HostEditorController(HostsServices services, HostDialogs& dialogs, QObject* parent = nullptr);

    // Opens the editor on a host, or on a new one when none.
    void showServerEditDialog(std::optional<Server> server);
    Q_INVOKABLE void openNew();
    Q_INVOKABLE void openEdit(qint64 serverId);
    // "Save": checks the fields, stores the host and closes the editor; a failed save keeps it open
    // and shows "Failed to save host: " with the error.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // The save itself; true when stored.
    QCoro::Task<bool> saveAsync();

    bool isOpen() const { return m_open; }
    bool editing() const { return m_server.has_value(); }
    QString title() const;
    const QString& label() const { return m_label; }
    void setLabel(const QString& text);
    const QString& host() const { return m_host; }
    void setHost(const QString& text);
    const QString& port() const { return m_port; }
    void setPort(const QString& text);
    const QString& username() const { return m_username; }
    void setUsername(const QString& text);
    bool useMosh() const { return m_useMosh; }
    void setUseMosh(bool on);
    const QString& labelError() const { return m_labelError; }
    const QString& hostError() const { return m_hostError; }
    const QString& portError() const { return m_portError; }
    const QString& usernameError() const { return m_usernameError; }
    bool saving() const { return m_saving; }

    QStringList identityChoices() const;
    int identityIndex() const;
    void setIdentityIndex(int index);
    std::optional<qint64> identityId() const { return m_identityId; }
    void setIdentityId(std::optional<qint64> id);

    QStringList jumpChoices() const;
    int jumpIndex() const;
    void setJumpIndex(int index);
    std::optional<qint64> jumpServerId() const { return m_jumpServerId; }
    void setJumpServerId(std::optional<qint64> id);

    GroupDropdown& groupDropdown() { return m_groupDropdown; }
    std::optional<qint64> groupId() const { return m_groupId; }
    void setGroupId(std::optional<qint64> id);

signals:
    void changed();

private:
    QObject* groupDropdownObject() { return &m_groupDropdown; }
    // The saved hosts offered as jump hosts: all but the one being edited.
    QList<Server> jumpHosts() const;
    void resetStaleChoices();
    bool runChecks();

    HostsServices m_services;
    GroupDropdown m_groupDropdown;
    std::optional<QList<Identity>> m_identities;
    std::optional<QList<Server>> m_servers;
    std::optional<QList<HostGroup>> m_groups;

    bool m_open = false;
    int m_generation = 0;
    std::optional<Server> m_server;
    QString m_label;
    QString m_host;
    QString m_port;
    QString m_username;
    std::optional<qint64> m_identityId;
    std::optional<qint64> m_jumpServerId;
    std::optional<qint64> m_groupId;
    bool m_useMosh = false;
    QString m_labelError;
    QString m_hostError;
    QString m_portError;
    QString m_usernameError;
    bool m_saving = false;
};

} // namespace otterterm
