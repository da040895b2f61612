#include "features/hosts/host_prompts.h"

#include <QCoroFuture>
#include <QVariantMap>

namespace otterterm {

void NamePrompt::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

QCoro::Task<std::optional<QString>> NamePrompt::ask(QString title, QString initial) {
    cancel();
    m_text = std::move(initial);
    m_error.clear();
    QFuture<std::optional<QString>> answer = present(std::move(title));
    emit changed();
    co_return co_await answer;
}

void NamePrompt::submit() {
    if (!isOpen())
        return;
    const QString name = m_text.trimmed();
    if (name.isEmpty()) {
        m_error = QStringLiteral("Required");
        emit changed();
        return;
    }
    finish(name);
}

void NamePrompt::cancel() {
    finish(std::nullopt);
}

void NamePrompt::finish(std::optional<QString> answer) {
    if (!isOpen())
        return;
    m_text.clear(); // the typed text is not kept once the dialog is gone
    m_error.clear();
    close(std::move(answer));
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
    m_choices = choicesFor(groups);
    m_texts.clear();
    for (const HostGroup& group : groups)
        m_texts.append(group.name);
    m_texts << QStringLiteral("Ungrouped") << QStringLiteral("New group…");
    m_current = currentGroupId;
    const QList<GroupChoice> choices = m_choices;
    QFuture<int> chosen = present(std::move(title));
    emit changed();
    const int index = co_await chosen;
    if (index < 0 || index >= choices.size())
        co_return std::nullopt;
    co_return choices[index];
}

void MoveToGroupPrompt::choose(int index) {
    close(index);
}

void MoveToGroupPrompt::dismiss() {
    choose(-1);
}

} // namespace otterterm
