#pragma once

#include "data/db/records.h"
#include "features/prompts/bound_prompt.h"
#include "features/prompts/confirm_prompt.h"

#include <QCoroTask>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace otterterm {

// The name prompt of the group dialogs: a title, one "Name" field, "Cancel" and "Save".
class NamePrompt : public AnsweredPrompt<std::optional<QString>> {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString fieldLabel READ fieldLabel CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
public:
    using AnsweredPrompt::AnsweredPrompt;
    ~NamePrompt() override { cancel(); }

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QString& error() const { return m_error; }
    QString fieldLabel() const { return QStringLiteral("Name"); }
    QString hint() const { return QStringLiteral("e.g. Production"); }
    QString cancelLabel() const { return QStringLiteral("Cancel"); }
    QString confirmLabel() const { return QStringLiteral("Save"); }

    // The trimmed name, or none when cancelled. A prompt still open is cancelled first.
    QCoro::Task<std::optional<QString>> ask(QString title, QString initial = {});

    // "Save" or Enter: closes with the trimmed text unless it is blank ("Required").
    Q_INVOKABLE void submit();
    // "Cancel", Escape or a click outside.
    Q_INVOKABLE void cancel();

private:
    void finish(std::optional<QString> answer);

    QString m_text;
    QString m_error;
};

// One entry of the move dialog: a group, "Ungrouped" (no group) or "New group…".
struct GroupChoice {
    std::optional<qint64> groupId;
    bool isNew = false;
    bool operator==(const GroupChoice&) const = default;
};

// The move-to-group choice dialog.
class MoveToGroupPrompt : public AnsweredPrompt<int> {
    Q_OBJECT
    // Maps with "text", "checked" (the host's current group; also drawn highlighted) and "isNew"
    // (the "New group…" entry, drawn with a new-folder icon).
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
public:
    using AnsweredPrompt::AnsweredPrompt;
    ~MoveToGroupPrompt() override { dismiss(); }

    QVariantList choices() const;

    // The entries for a host: one per group, "Ungrouped", "New group…".
    static QList<GroupChoice> choicesFor(const QList<HostGroup>& groups);
    QCoro::Task<std::optional<GroupChoice>> ask(QString title, QList<HostGroup> groups,
                                                std::optional<qint64> currentGroupId);

    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void dismiss();

private:
    QList<GroupChoice> m_choices;
    QStringList m_texts;
    std::optional<qint64> m_current;
};

} // namespace otterterm
