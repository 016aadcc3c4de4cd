#include "core/lock_free_stack.hpp"

// The head is read and exchanged with one 16-byte compare-and-swap (cmpxchg16b), so that a
// pointer and its change counter are always seen together.
// clang ignores GCC's target pragma (and would call a 16-byte atomic routine that no library has).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("cx16"))), apply_to = function)
#else
#pragma GCC target("cx16")
#endif

namespace norvex::detail {
namespace {

__extension__ typedef unsigned __int128 Word;

static_assert(sizeof(Word) == 16);

inline Word compare_and_swap(void* head, Word expected, Word desired) noexcept {
  return __sync_val_compare_and_swap(static_cast<Word*>(head), expected, desired);
}

inline Word pack(BasicNode* node, std::uint64_t version) noexcept {
  return (static_cast<Word>(version) << 64) | reinterpret_cast<std::uintptr_t>(node);
}
inline BasicNode* node_of(Word word) noexcept {
  return reinterpret_cast<BasicNode*>(static_cast<std::uintptr_t>(word));
}
inline std::uint64_t version_of(Word word) noexcept { return static_cast<std::uint64_t>(word >> 64); }

// Reads the current head as two halves. A torn pair is harmless: it is only ever used as the
// expected value of a compare-and-swap, which then fails and returns the true head, and any
// node pointer it holds was once the head, so its memory is still readable.
inline Word load_head(void* head) noexcept {
  auto* halves = static_cast<std::uint64_t*>(head);
  const std::uint64_t node = __atomic_load_n(&halves[0], __ATOMIC_ACQUIRE);
  const std::uint64_t version = __atomic_load_n(&halves[1], __ATOMIC_ACQUIRE);
  return (static_cast<Word>(version) << 64) | node;
}

}  // namespace

LockFreeStackStorage::LockFreeStackStorage(LockFreeStackStorage&& other) noexcept
    : capacity_(other.capacity_) {
  Word current = load_head(&other.head_);
  for (;;) {
    const Word found = compare_and_swap(&other.head_, current, pack(nullptr, version_of(current) + 1));
    if (found == current) {
      break;
    }
    current = found;
  }
  head_.node = node_of(current);
  size_.store(other.size_.exchange(0));
}

void LockFreeStackStorage::push(BasicNode* node) {
  NORVEX_PRECONDITION(node != nullptr);
  Word current = load_head(&head_);
  for (;;) {
    node->next.store(node_of(current), std::memory_order_relaxed);
    const Word found = compare_and_swap(&head_, current, pack(node, version_of(current) + 1));
    if (found == current) {
      break;
    }
    current = found;
  }
  size_.fetch_add(1, std::memory_order_relaxed);
}

BasicNode* LockFreeStackStorage::pop() noexcept {
  Word current = load_head(&head_);
  for (;;) {
    BasicNode* node = node_of(current);
    if (node == nullptr) {
      return nullptr;
    }
    BasicNode* next = node->next.load(std::memory_order_relaxed);
    const Word found = compare_and_swap(&head_, current, pack(next, version_of(current) + 1));
    if (found == current) {
      size_.fetch_sub(1, std::memory_order_relaxed);
      return node;
    }
    current = found;
  }
}

}  // namespace norvex::detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
