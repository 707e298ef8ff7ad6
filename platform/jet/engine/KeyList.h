#pragma once
// The keys of a recordset by position, where a far jump leaves the places before it unread.
// Keys are kept in pages that are made only when a key is written into them, so a list of a
// million places with a screen of keys read near its end costs that screen, not the million.
// The list counts its unread places, so that a recordset asks whether gaps remain without
// walking the list. A key's place is looked up through an index of the places read, made at
// the first search: a batch that finds row after row by key would otherwise walk the list
// each time.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace plat::jet {

class TKeyList {
public:
    // The key of a place not read yet.
    static constexpr int64_t Unread = std::numeric_limits<int64_t>::min();

    TKeyList() = default;
    TKeyList(const TKeyList& other) { *this = other; }
    TKeyList& operator=(const TKeyList& other) {
        if (this == &other)
            return *this;
        size_ = other.size_;
        unread_ = other.unread_;
        dropIndex();  // made again when the copy is searched
        pages_.clear();
        pages_.reserve(other.pages_.size());
        for (const auto& page : other.pages_)
            pages_.push_back(page ? std::make_unique<Page>(*page) : nullptr);
        return *this;
    }
    TKeyList(TKeyList&&) = default;
    TKeyList& operator=(TKeyList&&) = default;

    int64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The places not read yet.
    int64_t unread() const { return unread_; }
    int64_t operator[](int64_t at) const {
        const Page* page = pages_[static_cast<size_t>(at / PageSize)].get();
        return page ? (*page)[static_cast<size_t>(at % PageSize)] : Unread;
    }
    int64_t back() const { return (*this)[size_ - 1]; }

    void set(int64_t at, int64_t key) {
        std::unique_ptr<Page>& page = pages_[static_cast<size_t>(at / PageSize)];
        if (!page) {
            if (key == Unread)
                return;
            page = std::make_unique<Page>();
            page->fill(Unread);
        }
        int64_t& place = (*page)[static_cast<size_t>(at % PageSize)];
        if (at < size_)
            unread_ += (key == Unread) - (place == Unread);
        // A place read before may be the one its old key was indexed at.
        if (place != Unread && place != key)
            dropIndex();
        place = key;
        if (key != Unread && !slots_.empty())
            index(at);
    }
    void push_back(int64_t key) {
        resize(size_ + 1);
        set(size_ - 1, key);
    }
    // New places are unread; places cut off are forgotten.
    void resize(int64_t size) {
        if (size < size_) {
            unread_ -= unreadIn(size, size_);
            dropIndex();
        } else {
            unread_ += size - size_;
            if (size >= Indexable)
                dropIndex();
        }
        // The places cut off are left unread, as places past the end are.
        const int64_t kept = size_;
        size_ = std::min(size, size_);
        for (int64_t at = size; at < kept && at % PageSize != 0; ++at)
            set(at, Unread);
        size_ = size;
        pages_.resize(static_cast<size_t>((size + PageSize - 1) / PageSize));
    }
    // The places after `at` move one place down.
    void erase(int64_t at) {
        dropIndex();
        const int64_t unread = unread_ - ((*this)[at] == Unread);
        for (int64_t page = at / PageSize, first = at % PageSize; page * PageSize < size_; ++page, first = 0) {
            const std::unique_ptr<Page>& current = pages_[static_cast<size_t>(page)];
            const int64_t next = (page + 1) * PageSize < size_ ? (*this)[(page + 1) * PageSize] : Unread;
            if (current) {
                std::move(current->begin() + first + 1, current->end(), current->begin() + first);
                current->back() = next;
            } else {
                set(page * PageSize + PageSize - 1, next);  // an unread page stays unread before it
            }
        }
        resize(size_ - 1);
        unread_ = unread;
    }
    // The pages wholly before `at` are dropped: their places read as unread again, so that a
    // recordset read once from front to back holds the keys of its last pages only.
    void forget(int64_t at) {
        if (at >= PageSize)
            dropIndex();
        for (int64_t page = 0; page < at / PageSize && page < static_cast<int64_t>(pages_.size()); ++page) {
            if (!pages_[static_cast<size_t>(page)])
                continue;
            const int64_t start = page * PageSize;
            unread_ += std::min(PageSize, size_ - start) - unreadIn(start, std::min(start + PageSize, size_));
            pages_[static_cast<size_t>(page)].reset();
        }
    }
    void clear() {
        dropIndex();
        pages_.clear();
        size_ = 0;
        unread_ = 0;
    }
    // The last place from `from` on that holds the key; -1 when none does.
    int64_t lastIndexOf(int64_t key, int64_t from) const {
        if (key == Unread)
            return -1;
        if (size_ >= Indexable) {
            // Past the places a slot counts: searched from the end.
            for (int64_t p = size_ - 1; p >= from; --p)
                if ((*this)[p] == key)
                    return p;
            return -1;
        }
        if (slots_.empty())
            makeIndex();
        for (size_t s = slotOf(key);; s = (s + 1) & (slots_.size() - 1)) {
            if (slots_[s] == 0)
                return -1;
            const int64_t place = int64_t(slots_[s]) - 1;
            if ((*this)[place] == key)
                return place >= from ? place : -1;
        }
    }

private:
    static constexpr int64_t PageSize = 1024;
    // Lists shorter than this have their places indexed in 32 bits.
    static constexpr int64_t Indexable = std::numeric_limits<uint32_t>::max() - 1;
    using Page = std::array<int64_t, PageSize>;

    // The unread places in [from, to).
    int64_t unreadIn(int64_t from, int64_t to) const {
        int64_t count = 0;
        for (int64_t p = from; p < to; ++p) {
            if (!pages_[static_cast<size_t>(p / PageSize)]) {
                const int64_t pageEnd = std::min(to, p - p % PageSize + PageSize);
                count += pageEnd - p;
                p = pageEnd - 1;
                continue;
            }
            count += (*this)[p] == Unread;
        }
        return count;
    }

    // The index: open addressing over the places read, each slot a place + 1 (0: empty), each
    // key at its last place. A change that moves or unreads places drops it.
    void dropIndex() const {
        slots_.clear();
        slots_.shrink_to_fit();
        indexed_ = 0;
    }
    void makeIndex() const {
        size_t capacity = 64;
        while (capacity < 2 * static_cast<size_t>(size_ - unread_) + 2)
            capacity *= 2;
        slots_.assign(capacity, 0);
        indexed_ = 0;
        for (int64_t p = 0; p < size_; ++p) {
            if (!pages_[static_cast<size_t>(p / PageSize)]) {
                p += PageSize - 1 - p % PageSize;  // an unread page holds no key
                continue;
            }
            if ((*this)[p] != Unread)
                index(p);
        }
    }
    size_t slotOf(int64_t key) const {
        // Fibonacci hashing spreads the rowids of neighbouring rows over the table.
        return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >>
                                   (64 - std::countr_zero(slots_.size())));
    }
    void index(int64_t at) const {
        if (2 * (indexed_ + 1) > slots_.size()) {
            makeIndex();  // takes every place read, this one too
            return;
        }
        const int64_t key = (*this)[at];
        for (size_t s = slotOf(key);; s = (s + 1) & (slots_.size() - 1)) {
            uint32_t& slot = slots_[s];
            if (slot == 0) {
                slot = static_cast<uint32_t>(at + 1);
                ++indexed_;
                return;
            }
            if ((*this)[int64_t(slot) - 1] == key) {
                slot = static_cast<uint32_t>(std::max<int64_t>(int64_t(slot) - 1, at) + 1);
                return;
            }
        }
    }

    int64_t size_ = 0;
    int64_t unread_ = 0;
    std::vector<std::unique_ptr<Page>> pages_;
    mutable std::vector<uint32_t> slots_;
    mutable size_t indexed_ = 0;
};

}  // namespace plat::jet
