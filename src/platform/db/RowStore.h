#pragma once

#include <QList>
#include <QVariant>

#include <memory>
#include <span>
#include <vector>

namespace kv {

// A row's values as a list: what edits and writes work on.
using TRecordValues = QList<QVariant>;

// The rows a dataset has read, `columns` values each, kept in blocks of up to BlockRows rows
// whose values lie in one array per block: one allocation per block rather than a list per row.
// A row is its block and its place there; inserting or deleting a row moves only the rows of its
// block (a full block splits in two). A row's values stay where they are while other blocks
// change, and while rows are appended.
class TRowStore {
public:
    static constexpr int BlockRows = 256;

    TRowStore() = default;
    ~TRowStore() { reset(0); }
    TRowStore(const TRowStore &) = delete;
    TRowStore &operator=(const TRowStore &) = delete;

    // Empties the store for rows of `columns` values.
    void reset(int columns);
    void clear() { reset(columns_); }
    int columns() const { return columns_; }
    int size() const { return count_; }
    bool empty() const { return count_ == 0; }

    std::span<QVariant> operator[](int row);
    std::span<const QVariant> operator[](int row) const;
    // A new row at the end, every value null, to be filled in place.
    std::span<QVariant> emplace_back();
    // A row of `values` (the missing ones null, those beyond the columns dropped).
    void push_back(const TRecordValues &values) { Fill(emplace_back(), values); }
    void insert(int row, const TRecordValues &values);
    void assign(int row, const TRecordValues &values) { Fill((*this)[row], values); }
    void erase(int row);

private:
    struct Block {
        int count = 0;
        QVariant *cells = nullptr; // BlockRows * columns_ values
        bool inChunk = false;
    };
    // A run of memory that holds the blocks of a large result (see NewBlock).
    struct ChunkFree {
        void operator()(void *chunk) const;
    };
    struct Chunk {
        std::unique_ptr<void, ChunkFree> memory;
        size_t used = 0;
    };
    // The block that holds `row`, and the row's place in it.
    std::pair<int, int> Locate(int row) const;
    Block NewBlock();
    void FreeBlock(Block &block) const;
    size_t BlockBytes() const { return static_cast<size_t>(BlockRows) * columns_ * sizeof(QVariant); }
    static void Fill(std::span<QVariant> cells, const TRecordValues &values);
    // The rows after block `from` moved by `delta`.
    void Shift(size_t from, int delta);

    std::vector<Block> blocks_;
    std::vector<Chunk> chunks_;
    std::vector<int> firsts_; // the first row of each block
    int count_ = 0;
    int columns_ = 0;
};

// A list's values as a row's.
inline std::span<const QVariant> CellsOf(const TRecordValues &values)
{
    return {values.constData(), static_cast<size_t>(values.size())};
}

// A row's values as a list of their own.
inline TRecordValues ValuesOf(std::span<const QVariant> row)
{
    return TRecordValues(row.begin(), row.end());
}

} // namespace kv
