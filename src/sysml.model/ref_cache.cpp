#include "sysml.model/ref_cache.hpp"

namespace norvex {

RefCache::CacheImpl::CacheImpl() : visited(&resource), stack(&resource) {}

void RefCache::CacheImpl::reset_for_reuse() noexcept {
  visited.clear();
  stack.clear();
  depth = 0;
}

RefCache::~RefCache() { leave_one(); }

RefCache& RefCache::operator=(const RefCache& other) noexcept {
  if (this == &other) return *this;
  leave_one();
  if (handle_.get() != other.handle_.get()) handle_ = other.handle_;
  return *this;
}

RefCache& RefCache::operator=(RefCache&& other) noexcept {
  if (this == &other) return *this;
  leave_one();
  if (handle_.get() != other.handle_.get()) {
    handle_ = std::move(other.handle_);
  } else {
    other.handle_.reset();
  }
  return *this;
}

RefCache RefCache::borrow() { return RefCache(TLCache<CacheImpl>::borrow()); }

RefCache RefCache::frame(RefCache cache) {
  cache.enter();
  return cache;
}

void RefCache::enter(std::uint64_t count) {
  if (!handle_) return;
  for (; count != 0; --count) {
    ++handle_->depth;
    handle_->stack.push_back(0);
  }
}

void RefCache::leave_one() noexcept {
  if (!handle_ || handle_->depth == 0) return;
  CacheImpl& impl = *handle_;
  --impl.depth;
  while (!impl.stack.empty()) {
    const std::uint64_t value = impl.stack.back();
    impl.stack.pop_back();
    if (value == 0) break;
    impl.visited.erase(value);
  }
}

void RefCache::leave(std::uint64_t count) noexcept {
  for (; count != 0; --count) leave_one();
}

void RefCache::set_depth(std::uint64_t target) {
  const std::uint64_t current = depth();
  if (current < target)
    enter(target - current);
  else
    leave(current - target);
}

bool RefCache::try_visit(std::uint64_t element) {
  if (element == 0 || !handle_) return false;
  if (!handle_->visited.insert(element).second) return false;
  handle_->stack.push_back(element);
  return true;
}

bool RefCache::contains(std::uint64_t element) const noexcept {
  return element != 0 && handle_ && handle_->visited.contains(element);
}

void RefCache::clear() noexcept {
  if (!handle_) return;
  handle_->visited.clear();
  handle_->stack.clear();
}

RefCache RefCache::clone() const {
  if (!handle_) return {};
  RefCache copy = borrow();
  copy.handle_->visited = handle_->visited;
  copy.handle_->stack.assign(handle_->stack.begin(), handle_->stack.end());
  copy.handle_->depth = handle_->depth;
  return copy;
}

}  // namespace norvex
