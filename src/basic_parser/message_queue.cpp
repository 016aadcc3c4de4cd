#include "basic_parser/message_queue.hpp"

#include <memory>

#include "basic_parser/document.hpp"
#include "core/contract.hpp"

namespace norvex {

MessageQueue::MessageQueue(BasicDocument& owner) : owner_{owner}, head_{&stub_}, tail_{&stub_} {}

MessageQueue::~MessageQueue() { discard(); }

void MessageQueue::push(Message message) {
  auto* node = new Node{};
  node->message = std::move(message);
  Node* previous = head_.exchange(node, std::memory_order_acq_rel);
  previous->next.store(node, std::memory_order_release);
}

bool MessageQueue::empty() const noexcept {
  return tail_ == &stub_ ? stub_.next.load(std::memory_order_acquire) == nullptr : false;
}

// The single consumer's side of the intrusive queue: the stub node is re-queued whenever the consumer
// catches up with the producers, so a node is only returned once its successor link is published.
MessageQueue::Node* MessageQueue::pop() noexcept {
  Node* tail = tail_;
  Node* next = tail->next.load(std::memory_order_acquire);
  if (tail == &stub_) {
    if (next == nullptr) return nullptr;
    tail_ = next;
    tail = next;
    next = next->next.load(std::memory_order_acquire);
  }
  if (next != nullptr) {
    tail_ = next;
    return tail;
  }
  if (tail != head_.load(std::memory_order_acquire)) return nullptr;  // a push is half-way through
  stub_.next.store(nullptr, std::memory_order_relaxed);
  Node* previous = head_.exchange(&stub_, std::memory_order_acq_rel);
  previous->next.store(&stub_, std::memory_order_release);
  next = tail->next.load(std::memory_order_acquire);
  if (next != nullptr) {
    tail_ = next;
    return tail;
  }
  return nullptr;
}

std::size_t MessageQueue::drain(std::stop_token stop) {
  std::size_t processed = 0;
  unsigned counter = 0;
  while (Node* node = pop()) {
    std::unique_ptr<Node> owned{node};
    process(node->message);
    ++processed;
    if (counter == 10) {
      counter = 0;
      if (stop.stop_requested()) break;
    } else {
      ++counter;
    }
  }
  return processed;
}

void MessageQueue::discard() noexcept {
  while (Node* node = pop()) delete node;
}

void MessageQueue::process(Message& message) {
  BasicDocument& document = owner_;
  switch (message.index()) {
    case 0:
      NORVEX_PRECONDITION(message.index() != 0, "Found an empty message in the message queue!");
      break;
    case 1: {
      auto& m = std::get<messages::LinkRequest>(message);
      document.count_incoming(*m.referrer_document);
      if (m.referrer == nullptr) break;  // the message's reference on the referrer goes with it
      auto& record =
          m.target->back_references().add(BackReferenceRecord{m.referrer, m.metadata, m.referrer_type});
      BasicDocument* referrer_document = m.referrer_document.release();  // now held by the record
      referrer_document->messages().push(
          messages::LinkConfirmed{m.referrer, m.target, &record, m.metadata, Ref<BasicDocument>(document)});
      break;
    }
    case 2: {
      auto& m = std::get<messages::DropRecord>(message);
      document.uncount_incoming(*m.referrer_document);
      if (auto record = m.link.record_address()) {
        auto* block = m.target->back_reference_block();
        if (block != nullptr && block->holds(*record)) {
          BasicDocument* referrer_document =
              (*record)->referrer != nullptr ? (*record)->referrer->document() : nullptr;
          block->remove(*record);
          if (referrer_document != nullptr && referrer_document != &document)
            release_document_reference(referrer_document);
        }
      }
      break;
    }
    case 3: {
      auto& m = std::get<messages::LinkConfirmed>(message);
      m.referrer->do_update_reference_link(*m.target, m.metadata, ReferenceLink::record(m.record));
      break;
    }
    case 4: {
      auto& m = std::get<messages::Uncount>(message);
      document.uncount_incoming(*m.referrer_document);
      break;
    }
    case 5: {
      auto& m = std::get<messages::TargetDetached>(message);
      m.referrer->do_update_reference_link(*m.target, m.metadata, std::nullopt);
      break;
    }
    default:
      break;
  }
}

}  // namespace norvex
