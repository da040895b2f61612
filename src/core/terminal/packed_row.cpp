/*
 * Closes the open run by encoding its length and style after the finished runs, then counting it
 * as finished.
 */
#include "core/terminal/packed_row.h"

namespace otterterm::terminal {

void PackedRow::closeRun() {
    // putRun stores every field even when it then skips it, so the full kMaxRunBytes must fit.
    if (m_runBytes + packing::kMaxRunBytes > m_runs.size())
        m_runs.resize(2 * (m_runBytes + packing::kMaxRunBytes));
    unsigned char* r = m_runs.data() + m_runBytes;
    packing::putRun(r, m_style, m_runLength);
    m_runBytes = std::size_t(r - m_runs.data());
    ++m_runCount;
}

} // namespace otterterm::terminal
