#pragma once

#include <QString>
#include <optional>

namespace otterterm {

// The texts shown under a field whose check failed; empty when the field is fine.
QString requiredError(const QString& text);
QString validatePort(const QString& text);

// A whole number from 1 to 65535 (blanks around it allowed), else none.
std::optional<int> parsePort(const QString& text);

} // namespace otterterm
