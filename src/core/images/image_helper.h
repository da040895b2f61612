#pragma once

#include <QString>

namespace otterterm {

// The otter-img shell function on one line, typed into a new session when the user wants it. The
// leading space keeps it out of the shell's history where the shell is set up that way.
inline QString imageHelperOneLine() {
    return QStringLiteral(
        R"helper( otter-img() { for f in "$@"; do [ -f "$f" ] || { echo "otter-img: $f: no such file" >&2; continue; }; printf '\033]1337;File=name=%s;size=%d;inline=1:%s\a\n' "$(basename "$f" | base64 | tr -d '\n')" "$(wc -c < "$f")" "$(base64 < "$f" | tr -d '\n')"; done; })helper");
}

// The otter-img shell function in its multi-line form, for pasting into a remote shell by hand.
// Shell text, copied character for character: the backslashes are for the remote printf.
inline QString imageHelperMultiLine() {
    return QStringLiteral(R"helper(otter-img() {
  for f in "$@"; do
    [ -f "$f" ] || { echo "otter-img: $f: no such file" >&2; continue; }
    printf '\033]1337;File=name=%s;size=%d;inline=1:%s\a\n' \
      "$(basename "$f" | base64 | tr -d '\n')" \
      "$(wc -c < "$f")" \
      "$(base64 < "$f" | tr -d '\n')"
  done
}
)helper");
}

} // namespace otterterm
