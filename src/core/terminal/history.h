#pragma once

#include "core/terminal/cell.h"
#include "core/terminal/grid.h"
#include "core/terminal/packed_row.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace otterterm::terminal {

// A row read back from the screen or the history.
struct RowView {
    std::vector<Cell> cells;
    Combining combining;
    bool wrapped = false;
};

// Scroll-back: a ring of rows in a compact form (UTF-8 text plus style runs; blank tails dropped),
// so a full history of coloured text costs a few hundred bytes per row instead of 16 per cell.
// The rows lie one after another in large blocks: pushing writes memory in order and allocates
// nothing once the ring is full.
class History {
public:
    explicit History(int capacity);

    int capacity() const { return m_capacity; }
    int size() const { return m_size; }
    // Appends a row; the oldest row goes when full.
    void push(const Cell* cells, int count, bool wrapped, const Combining& combining);
    // Appends a screen row of cols cells kept packed while it was written (it must be valid).
    void push(const PackedRow& row, int cols, bool wrapped);
    // Row i (0 = oldest) expanded to cols cells.
    void read(int i, int cols, RowView& out) const;
    // Removes the newest row into out (for growing the screen).
    bool popNewest(int cols, RowView& out);
    void clear();
    // Bytes held by the history, heap blocks included.
    std::size_t memoryBytes() const;

private:
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0; // rows fill a block from the start; used ends at the newest one
        int rows = 0;
    };
    struct RowRef {
        const unsigned char* data = nullptr;
        std::size_t length = 0;
    };

    static void decode(const unsigned char* p, std::size_t length, int cols, RowView& out);
    // A new newest row of length bytes, to be filled in; slack more bytes after it may be written
    // over too.
    unsigned char* append(std::size_t length, std::size_t slack = 0);
    // Room for length more bytes at the end of the newest block, and slack after them.
    unsigned char* reserve(std::size_t length, std::size_t slack);
    void dropOldest();

    int m_capacity;
    int m_head = 0; // slot of the oldest row
    int m_size = 0;
    std::vector<RowRef> m_rows;
    // Oldest first; a block goes when its last row is dropped.
    std::deque<Block> m_blocks;
    Block m_spare; // the last freed block, kept for the next one
    std::string m_scratch;
};

} // namespace otterterm::terminal
