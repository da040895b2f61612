#pragma once

#include <string>
#include <string_view>

namespace otterterm {

// UTF-8 text from outside (a server's message inside an error, for example) with its control
// characters removed: C0, DEL and C1. Written into a terminal it can only show text.
std::string withoutControlCharacters(std::string_view text);

} // namespace otterterm
