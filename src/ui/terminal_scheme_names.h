#pragma once

#include "ui/themes/terminal_schemes.h"

#include <QStringList>

namespace otterterm {

// The terminal colour schemes by name, in the order menus and the gallery list them.
inline const QStringList& terminalSchemeNames() {
    static const QStringList names = [] {
        QStringList list;
        for (std::string_view name : kTerminalSchemeNames)
            list.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        return list;
    }();
    return names;
}

} // namespace otterterm
