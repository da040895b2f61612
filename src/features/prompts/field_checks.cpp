#include "features/prompts/field_checks.h"

namespace otterterm {

QString requiredError(const QString& text) {
    return text.trimmed().isEmpty() ? QStringLiteral("Required") : QString();
}

QString validatePort(const QString& text) {
    return parsePort(text) ? QString() : QStringLiteral("1–65535");
}

std::optional<int> parsePort(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 5)
        return std::nullopt;
    int value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

} // namespace otterterm
