/*
 * Rows are kept in blocks of BlockRows rows, each block one array of BlockRows × columns_ values,
 * with firsts_ holding each block's first row index alongside blocks_ so that Locate can turn a
 * row number into a block and an offset. A block's memory is either its own allocation or, once
 * the store already holds eight blocks and a block needs at most a quarter of ChunkBytes, a slice
 * of a ChunkBytes-aligned chunk. Chunk memory is returned only when reset clears chunks_. insert
 * and erase move rows only inside one block and then call Shift to keep firsts_ in step.
 */
#include "platform/db/RowStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace kv {

namespace {

// Blocks of a large result are cut from runs of memory this long, which the kernel may back
// with huge pages: a million rows would otherwise cost a page fault per 4 KB of values. A
// small result (the usual lookup table) keeps to blocks of its own.
constexpr size_t ChunkBytes = size_t(2) << 20;
// The count is taken from blocks_ as it stands when a block is made, so erasing blocks can bring a
// store back below it.
constexpr size_t BlocksBeforeChunks = 8;

} // namespace

void TRowStore::ChunkFree::operator()(void *chunk) const
{
    // Chunks come from std::aligned_alloc, so they go back through std::free.
    std::free(chunk);
}

void TRowStore::reset(int columns)
{
    // Blocks are freed before chunks_ is cleared, because a chunk block's values live in chunk
    // memory and must be destroyed while it still exists.
    for (Block &block : blocks_)
        FreeBlock(block);
    blocks_.clear();
    chunks_.clear();
    firsts_.clear();
    count_ = 0;
    // columns_ changes only after the blocks are freed, since FreeBlock uses it to know how many
    // values each block holds.
    columns_ = std::max(0, columns);
}

TRowStore::Block TRowStore::NewBlock()
{
    const size_t bytes = BlockBytes();
    Block block;
    if (blocks_.size() >= BlocksBeforeChunks && bytes > 0 && bytes <= ChunkBytes / 4) {
        // A block that does not fit in the current chunk's remaining space starts a new chunk, and
        // that tail stays unused. Because a block is at most a quarter of ChunkBytes, each chunk
        // holds at least four blocks.
        if (chunks_.empty() || chunks_.back().used + bytes > ChunkBytes) {
            // The alignment matches ChunkBytes so the chunk can be backed by huge pages. madvise
            // is only advice, and its result is not checked.
            void *memory = std::aligned_alloc(ChunkBytes, ChunkBytes);
            if (!memory)
                throw std::bad_alloc();
            madvise(memory, ChunkBytes, MADV_HUGEPAGE);
            chunks_.push_back({std::unique_ptr<void, ChunkFree>(memory), 0});
        }
        Chunk &chunk = chunks_.back();
        // used only ever grows by whole blocks of one size (columns_ is fixed until reset), so
        // each slice stays aligned for QVariant.
        block.cells = reinterpret_cast<QVariant *>(static_cast<char *>(chunk.memory.get()) + chunk.used);
        chunk.used += bytes;
        block.inChunk = true;
    } else {
        // Asking for at least one byte gives a store with zero columns a real, distinct pointer.
        block.cells = static_cast<QVariant *>(::operator new(std::max<size_t>(bytes, 1)));
    }
    // Every value of the block is constructed null, not just the used rows. FreeBlock destroys the
    // same full count, and emplace_back relies on unused rows being null.
    std::uninitialized_value_construct_n(block.cells, static_cast<size_t>(BlockRows) * columns_);
    return block;
}

void TRowStore::FreeBlock(Block &block) const
{
    std::destroy_n(block.cells, static_cast<size_t>(BlockRows) * columns_);
    // Chunk memory is not released here: the block's space in its chunk stays unused until reset.
    if (!block.inChunk)
        ::operator delete(block.cells);
    block.cells = nullptr;
}

std::pair<int, int> TRowStore::Locate(int row) const
{
    // Blocks that never lost or split rows are full: the row's block is then found at once.
    size_t b = static_cast<size_t>(row / BlockRows);
    // The quick guess row / BlockRows fails once a block is split or shortened, and a binary
    // search then finds the last block whose first row is at most row. For example, with firsts_
    // {0, 128, 256} and a first block of 128 rows, row 200 guesses block 0, fails, and upper_bound
    // finds index 2; block 1 then gives offset 72.
    if (b >= blocks_.size() || firsts_[b] > row || row >= firsts_[b] + blocks_[b].count)
        b = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), row) - firsts_.begin()) - 1;
    return {static_cast<int>(b), row - firsts_[b]};
}

std::span<QVariant> TRowStore::operator[](int row)
{
    const auto [b, i] = Locate(row);
    return {blocks_[b].cells + static_cast<size_t>(i) * columns_, static_cast<size_t>(columns_)};
}

std::span<const QVariant> TRowStore::operator[](int row) const
{
    // This reuses the non-const lookup, which changes nothing.
    return const_cast<TRowStore &>(*this)[row];
}

std::span<QVariant> TRowStore::emplace_back()
{
    if (blocks_.empty() || blocks_.back().count == BlockRows) {
        blocks_.push_back(NewBlock());
        // count_ is the index the new row is about to get.
        firsts_.push_back(count_);
    }
    Block &last = blocks_.back();
    const int i = last.count++;
    ++count_;
    return {last.cells + static_cast<size_t>(i) * columns_, static_cast<size_t>(columns_)};
}

void TRowStore::Fill(std::span<QVariant> cells, const TRecordValues &values)
{
    // Values beyond the row's columns are dropped, and missing ones become null.
    for (size_t c = 0; c < cells.size(); ++c)
        cells[c] = c < static_cast<size_t>(values.size()) ? values[c] : QVariant();
}

void TRowStore::Shift(size_t from, int delta)
{
    for (size_t k = from; k < firsts_.size(); ++k)
        firsts_[k] += delta;
}

void TRowStore::insert(int row, const TRecordValues &values)
{
    // Any row at or past the end is appended, so the store never gets gaps.
    if (row >= count_) {
        push_back(values);
        return;
    }
    auto [b, i] = Locate(row);
    // For example, with a full block and i = 200, rows 128–255 move to a new block and the insert
    // lands there at offset 72.
    if (blocks_[b].count == BlockRows) {
        // A full block gives its upper half to a new block after it.
        constexpr int half = BlockRows / 2;
        Block upper = NewBlock();
        QVariant *cells = blocks_[b].cells;
        std::move(cells + static_cast<size_t>(half) * columns_, cells + static_cast<size_t>(BlockRows) * columns_,
                  upper.cells);
        // The vacated upper rows are reset to null, keeping the rule that rows past a block's
        // count are null.
        std::fill(cells + static_cast<size_t>(half) * columns_, cells + static_cast<size_t>(BlockRows) * columns_,
                  QVariant());
        upper.count = BlockRows - half;
        blocks_[b].count = half;
        blocks_.insert(blocks_.begin() + b + 1, std::move(upper));
        // The new block's entry is placed before Shift runs. If the row stays in the lower half,
        // Shift(b + 1) also moves the new block's first row, which is correct because the inserted
        // row precedes it.
        firsts_.insert(firsts_.begin() + b + 1, firsts_[b] + half);
        if (i >= half) {
            ++b;
            i -= half;
        }
    }
    Block &block = blocks_[b];
    QVariant *cells = block.cells;
    // There is always a free row here, since a full block was split above. The slot left at i
    // holds moved-from values, which Fill then overwrites for every column.
    std::move_backward(cells + static_cast<size_t>(i) * columns_, cells + static_cast<size_t>(block.count) * columns_,
                       cells + static_cast<size_t>(block.count + 1) * columns_);
    ++block.count;
    ++count_;
    Shift(static_cast<size_t>(b) + 1, 1);
    Fill({cells + static_cast<size_t>(i) * columns_, static_cast<size_t>(columns_)}, values);
}

void TRowStore::erase(int row)
{
    const auto [b, i] = Locate(row);
    Block &block = blocks_[b];
    QVariant *cells = block.cells;
    // The rows after i move up by one, and the freed last row is set back to null so that a later
    // emplace_back gets null values.
    std::move(cells + static_cast<size_t>(i + 1) * columns_, cells + static_cast<size_t>(block.count) * columns_,
              cells + static_cast<size_t>(i) * columns_);
    --block.count;
    --count_;
    std::fill(cells + static_cast<size_t>(block.count) * columns_, cells + static_cast<size_t>(block.count + 1) * columns_,
              QVariant());
    Shift(static_cast<size_t>(b) + 1, -1);
    // An emptied block is removed together with its firsts_ entry, so Locate never meets an empty
    // block.
    if (block.count == 0) {
        FreeBlock(block);
        blocks_.erase(blocks_.begin() + b);
        firsts_.erase(firsts_.begin() + b);
    }
}

} // namespace kv
