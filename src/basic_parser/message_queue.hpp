#pragma once
// The per-document message queue through which documents tell each other about new and vanished
// reference links. Any thread may push; only the thread that holds the owning document's lock drains
// or discards. The queue takes no lock (a multi-producer, single-consumer linked queue).

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <variant>

#include "basic_parser/reference_link.hpp"
#include "core/intrusive_refcount.hpp"

namespace norvex {

namespace messages {

// Kind 1, to the target document: count the referrer document and, with a referrer, create a record.
struct LinkRequest {
  BasicAstNode* referrer;  // null for counted links
  BasicAstNode* target;
  Ref<BasicDocument> referrer_document;
  ReferenceMetadata metadata;
  std::uint8_t referrer_type;
};
// Kind 2, to the target document: uncount the referrer document and drop a record link.
struct DropRecord {
  BasicAstNode* target;
  Ref<BasicDocument> referrer_document;
  ReferenceLink link;
};
// Kind 3, to the referrer document: the record exists; the referrer stores its address.
struct LinkConfirmed {
  BasicAstNode* referrer;
  BasicAstNode* target;
  BackReferenceRecord* record;
  ReferenceMetadata metadata;
  Ref<BasicDocument> target_document;
};
// Kind 4, to the target document: uncount the referrer document.
struct Uncount {
  BasicDocument* referrer_document;
};
// Kind 5, to the referrer document: the target went away.
struct TargetDetached {
  BasicAstNode* referrer;
  BasicAstNode* target;
  Ref<BasicDocument> target_document;
  ReferenceMetadata metadata;
};

}  // namespace messages

using Message = std::variant<std::monostate, messages::LinkRequest, messages::DropRecord,
                             messages::LinkConfirmed, messages::Uncount, messages::TargetDetached>;

class MessageQueue {
 public:
  explicit MessageQueue(BasicDocument& owner);
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;
  // Drops pending messages, releasing the document references they hold.
  ~MessageQueue();

  // Thread-safe from any thread.
  void push(Message message);

  // Processes pending messages on the owner's thread. After every 11th processed message it stops
  // when a stop was requested; the rest stays queued. Returns the number of processed messages.
  std::size_t drain(std::stop_token stop = {});
  // Drops every pending message without processing it.
  void discard() noexcept;

  bool empty() const noexcept;

 private:
  struct Node {
    std::atomic<Node*> next{nullptr};
    Message message;
  };

  Node* pop() noexcept;
  void process(Message& message);

  BasicDocument& owner_;
  std::atomic<Node*> head_;  // producers exchange here
  Node* tail_;               // consumer side
  Node stub_;
};

}  // namespace norvex
