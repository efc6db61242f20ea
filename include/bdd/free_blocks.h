#pragma once
// The memory of deleted objects, kept per thread for the next objects of the same size: the class
// operators new and delete of a hierarchy whose objects are allocated and deleted by the thousand,
// in a few sizes (the events of a simulated profile), take and give their blocks here.
//
// A block is always one that ::operator new(size) gave, so that any block may go back there. The
// first `Sizes` sizes given are kept, every other size goes back at once. The kept blocks are
// released when the thread ends; a block given after that goes back at once. Under AddressSanitizer
// a kept block is poisoned, so that a use of a deleted object is still reported.

#include <array>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define BDD_POISON_FREE_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BDD_POISON_FREE_BLOCKS 1
#endif
#endif
#ifdef BDD_POISON_FREE_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

namespace bdd
{

template <std::size_t Sizes> class FreeBlocks
{
  public:
    FreeBlocks() = default;
    FreeBlocks(const FreeBlocks&) = delete;
    FreeBlocks& operator=(const FreeBlocks&) = delete;
    ~FreeBlocks()
    {
        for (List& list : lists_)
            while (list.first != nullptr)
                ::operator delete(pop(list), list.size);
        closed_ = true;
    }

    void* take(std::size_t size)
    {
        List* list = kept(size);
        return list != nullptr && list->first != nullptr ? pop(*list) : ::operator new(size);
    }

    void give(void* block, std::size_t size) noexcept
    {
        List* list = nullptr;
        if (!closed_) {
            list = kept(size);
            if (list == nullptr) list = claim(size);
        }
        if (list == nullptr) {
            ::operator delete(block, size);
            return;
        }
        list->first = ::new (block) Link{list->first};
        poison(block, size);
    }

  private:
    // A kept block holds the link to the next kept block of its size.
    struct Link {
        Link* next;
    };
    struct List {
        std::size_t size = 0; // 0: not claimed yet
        Link* first = nullptr;
    };

    List* kept(std::size_t size)
    {
        for (List& list : lists_)
            if (list.size == size) return &list;
        return nullptr;
    }

    // The first list not claimed yet, now keeping `size`; none when all are claimed.
    List* claim(std::size_t size)
    {
        List* list = kept(0);
        if (list != nullptr) list->size = size;
        return list;
    }

    static void* pop(List& list)
    {
        Link* link = list.first;
        unpoison(link, list.size);
        list.first = link->next;
        return link;
    }

    static void poison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size)
    {
#ifdef BDD_POISON_FREE_BLOCKS
        __asan_poison_memory_region(block, size);
#endif
    }
    static void unpoison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size)
    {
#ifdef BDD_POISON_FREE_BLOCKS
        __asan_unpoison_memory_region(block, size);
#endif
    }

    std::array<List, Sizes> lists_{};
    bool closed_ = false;
};

} // namespace bdd
