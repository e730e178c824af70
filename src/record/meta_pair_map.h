// Private: the meta-pair map behind QORVAInfoManager::QORVAInfo::metaPairs.
#ifndef QORVA_SRC_RECORD_META_PAIR_MAP_H
#define QORVA_SRC_RECORD_META_PAIR_MAP_H

#include "../string/info_string_impl.h"

#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace Kestrane {
namespace Platform {
namespace QORVA {

// The memory of one map's nodes, carved from blocks that are freed together
// with the map. A map never gives a node back early (pairs are never
// removed), so most nodes cost a bump of a pointer instead of an allocation
// of their own, and the nodes of a map lie close together. Blocks stay below
// a kilobyte: common allocators serve such sizes from their fast per-size
// caches, while a larger request can make them merge those caches first,
// which slows every small allocation after it. A copy sizes its first block
// for the nodes it copies, up to that bound; later blocks double up to it.
class QORVANodeArena {
public:
    // The first block holds `first_block` nodes; 0 picks a small default.
    explicit QORVANodeArena(std::size_t first_block = 0) noexcept
        : next_block_(first_block != 0 ? first_block : kFirstBlock) {}
    ~QORVANodeArena() {
        while (blocks_ != nullptr) {
            Block* next = blocks_->next;
            ::operator delete(blocks_);
            blocks_ = next;
        }
    }
    QORVANodeArena(const QORVANodeArena&) = delete;
    QORVANodeArena(QORVANodeArena&&) = delete;
    QORVANodeArena& operator=(const QORVANodeArena&) = delete;
    QORVANodeArena& operator=(QORVANodeArena&&) = delete;

    // Room for one node of `size` bytes; std::bad_alloc when memory is short.
    void* Allocate(std::size_t size) {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (size > static_cast<std::size_t>(end_ - next_)) {
            NewBlock(size);
        }
        void* node = next_;
        next_ += size;
        return node;
    }
    // Takes back the node allocated last (one whose pair could not be made),
    // for the next insertion to use; any other node's room stays until the
    // arena goes.
    void Release(void* node, std::size_t size) noexcept {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (static_cast<char*>(node) + size == next_) {
            next_ = static_cast<char*>(node);
        }
    }

private:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kFirstBlock = 4;
    static constexpr std::size_t kMaxBlockBytes = 1000;

    struct alignas(kAlign) Block {
        Block* next;
    };

    void NewBlock(std::size_t size) {
        std::size_t most = (kMaxBlockBytes - sizeof(Block)) / size;
        if (most == 0) {
            most = 1;
        }
        const std::size_t nodes = next_block_ < most ? next_block_ : most;
        void* memory = ::operator new(sizeof(Block) + nodes * size);
        Block* block = new (memory) Block{blocks_};
        blocks_ = block;
        next_ = reinterpret_cast<char*>(block + 1);
        end_ = next_ + nodes * size;
        next_block_ = nodes < most ? 2 * nodes : most;
    }

    Block* blocks_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t next_block_;
};

// Hands out single nodes from a map's arena. Allocators of one arena are
// equal and never outlive it.
template <class T> class QORVANodeAllocator {
public:
    using value_type = T;

    explicit QORVANodeAllocator(QORVANodeArena& arena) noexcept : arena_(&arena) {}
    template <class U> QORVANodeAllocator(const QORVANodeAllocator<U>& other) noexcept : arena_(other.arena_) {}

    // std::map asks for single nodes only; anything else is served plainly.
    T* allocate(std::size_t n) {
        return n == 1 ? static_cast<T*>(arena_->Allocate(sizeof(T))) : std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n == 1) {
            arena_->Release(p, sizeof(T));
        } else {
            std::allocator<T>().deallocate(p, n);
        }
    }
    // As std::allocator's, so the map's max_size() stays what it was.
    std::size_t max_size() const noexcept {
        return std::allocator_traits<std::allocator<T>>::max_size(std::allocator<T>());
    }

    template <class U> bool operator==(const QORVANodeAllocator<U>& other) const noexcept {
        return arena_ == other.arena_;
    }
    template <class U> bool operator!=(const QORVANodeAllocator<U>& other) const noexcept {
        return arena_ != other.arena_;
    }

private:
    template <class U> friend class QORVANodeAllocator;
    QORVANodeArena* arena_;
};

// Keys are unique under QORVAInfoString::compare (a null key and an empty
// key are one key). Keys and values keep their null/empty/text form.
class QORVAMetaPairMap {
public:
    using Map = std::map<QORVAInfoString, QORVAInfoString, KeyLess,
                         QORVANodeAllocator<std::pair<const QORVAInfoString, QORVAInfoString>>>;

    QORVAMetaPairMap() : arena_(), pairs(Map::allocator_type(arena_)) {}
    // Copies every pair, into a first block sized for them all (up to the
    // bound on blocks).
    QORVAMetaPairMap(const QORVAMetaPairMap& other)
        : arena_(other.pairs.size()), pairs(other.pairs, Map::allocator_type(arena_)), text_bytes_(other.text_bytes_) {}
    QORVAMetaPairMap(QORVAMetaPairMap&&) = delete;
    ~QORVAMetaPairMap() = default;
    QORVAMetaPairMap& operator=(const QORVAMetaPairMap&) = delete;
    QORVAMetaPairMap& operator=(QORVAMetaPairMap&&) = delete;

    // The bytes of every key and value in `pairs`, so that the host meta
    // text knows its size without a walk that measures it. Whatever inserts
    // into `pairs` counts the pair with Counted() once it is in; keys and
    // values never change once stored, and no pair is removed. The sum
    // cannot wrap: every byte it counts is held in memory.
    std::size_t TextBytes() const noexcept { return text_bytes_; }
    void Counted(const Map::value_type& pair) noexcept {
        text_bytes_ += QORVAInfoStringAccess::Size(pair.first) + QORVAInfoStringAccess::Size(pair.second);
    }

private:
    QORVANodeArena arena_; // before the map: it goes after the map's nodes

public:
    Map pairs;

private:
    std::size_t text_bytes_ = 0;
};

// std::map itself does not refuse an insertion at max_size(); the record
// does, with the message its callers are promised.
template <class MapType> void RequireRoomForOneMore(const MapType& map) {
    if (map.size() >= map.max_size()) {
        throw std::length_error("map/set too long");
    }
}

// Adds the pair unless its key is present, moving `key` and `value` into the
// node; returns the pair added, or null when the key was present. Strong: a
// map at its maximum size refuses a new key before anything changes, and a
// node that cannot be allocated leaves both map and arguments as they were.
template <class MapType>
const typename MapType::value_type* InsertIfAbsent(MapType& map, QORVAInfoString&& key, QORVAInfoString&& value) {
    const auto pos = map.lower_bound(key);
    if (pos != map.end() && !map.key_comp()(key, pos->first)) {
        return nullptr;
    }
    RequireRoomForOneMore(map);
    return &*map.emplace_hint(pos, std::move(key), std::move(value));
}

} // namespace QORVA
} // namespace Platform
} // namespace Kestrane

#endif
