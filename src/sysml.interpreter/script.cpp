#include "sysml.interpreter/script.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/contract.hpp"
#include "core/version.hpp"
#include "sysml.interpreter/builtin_functions.hpp"
#include "sysml.interpreter/operators.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/usage_accessors.hpp"

namespace norvex::sysml::vm {

namespace {

// Checked before the vectors see it: a vector with no resource would be broken from the start.
std::pmr::memory_resource* checked_resource(std::pmr::memory_resource* resource) {
  NORVEX_PRECONDITION(resource != nullptr);
  return resource;
}

}  // namespace

Script::Script() : Script(std::pmr::get_default_resource()) {}

Script::Script(std::pmr::memory_resource* resource)
    : code_(checked_resource(resource)), constants_(resource), version_(&semantic_version()) {}

Script::Script(Ref<BasicDocument>&& document, std::pmr::memory_resource* resource) : Script(resource) {
  document_ = std::move(document);
}

Script::Script(const Ref<BasicDocument>& document, std::pmr::memory_resource* resource) : Script(resource) {
  document_ = document;
}

Script::Script(Script&& other) noexcept
    : code_(std::move(other.code_)),
      constants_(std::move(other.constants_)),
      document_(std::move(other.document_)),
      entry_points_(std::move(other.entry_points_)),
      version_(std::exchange(other.version_, nullptr)) {
  other.code_.clear();
  other.constants_.clear();
  other.entry_points_.clear();
}

Script& Script::operator=(Script&& other) noexcept {
  if (this != &other) {
    entry_points_ = std::move(other.entry_points_);
    document_ = std::move(other.document_);
    constants_ = std::move(other.constants_);
    code_ = std::move(other.code_);
    version_ = std::exchange(other.version_, nullptr);
    other.code_.clear();
    other.constants_.clear();
    other.entry_points_.clear();
  }
  return *this;
}

// Members go in the reverse order of their declaration: entry points, document, constants, code.
Script::~Script() = default;

void Script::clear() noexcept {
  constants_.clear();
  code_.clear();
}

std::optional<Frame> Script::find(NodeRef<const Element> element) const {
  auto entry = entry_points_.find(element.get());
  if (entry == entry_points_.end()) return std::nullopt;
  ByteCodeCursor cursor{code_};
  auto jumped = cursor.jump_to(entry->second.instruction_pointer);
  NORVEX_POSTCONDITION(jumped.has_value());
  return Frame{cursor, element.get(), 0};
}

namespace {

// The path of a constant element: its owning namespaces from the outermost (the document's root
// left out), each quoted by name, by short name, or shown as anonymous with its metaclass and address.
void write_listing_path(fmt::memory_buffer& out, const Element& element) {
  std::vector<const Element*> chain;
  for (const Element* e = &element; e != nullptr; e = owning_namespace(*e)) chain.push_back(e);
  if (chain.back() == element.document_ref().root()) chain.pop_back();
  auto to = std::back_inserter(out);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) fmt::format_to(to, "::");
    const Element& e = **it;
    if (auto name = e.name()) {
      fmt::format_to(to, "'{}'", name->view());
    } else if (auto short_name = e.short_name()) {
      fmt::format_to(to, "<{}>", short_name->view());
    } else {
      fmt::format_to(to, "(anonymous {} at {})", type_name(e.type_id()), fmt::ptr(&e));
    }
  }
  if (element.name() || element.short_name()) fmt::format_to(to, " ({})", fmt::ptr(&element));
}

class ListingWriter {
 public:
  ListingWriter(fmt::memory_buffer& out, std::span<const Value> constants)
      : out_{out}, constants_{constants} {}

  // Writes the instruction's line without its line feed; an operand that cannot be printed records
  // the first such problem and prints nothing.
  void write_line(const Instruction& instruction, const ByteCodeCursor& cursor) {
    auto to = std::back_inserter(out_);
    auto name = opcode_name(instruction.opcode);
    auto loc = [&](std::size_t i) { return instruction.location(i); };
    switch (instruction.opcode) {
      case Opcode::Noop:
        fmt::format_to(to, "{}", name);
        break;
      case Opcode::Assign:
        fmt::format_to(to, "{} ", name);
        operand(loc(0));
        fmt::format_to(to, " = ");
        operand(loc(1));
        break;
      case Opcode::Jump:
        fmt::format_to(to, "{} {}", name, instruction.operands[0]);
        break;
      case Opcode::JumpIf:
      case Opcode::JumpIfNot:
      case Opcode::JumpIfNull:
        fmt::format_to(to, "{} ", name);
        operand(loc(0));
        fmt::format_to(to, " to {}", instruction.operands[1]);
        break;
      case Opcode::OperatorValidated:
      case Opcode::Operator:
        assignment(name, loc(0));
        operand(loc(1));
        fmt::format_to(to, " {} ", operator_symbol(static_cast<std::uint8_t>(instruction.operands[2])));
        operand(loc(3));
        break;
      case Opcode::IsType:
        binary(name, instruction, "istype");
        break;
      case Opcode::HasType:
        binary(name, instruction, "hastype");
        break;
      case Opcode::TypeTest:
        binary(name, instruction, "@");
        break;
      case Opcode::TypeCast:
        binary(name, instruction, "as");
        break;
      case Opcode::MetaCast:
        binary(name, instruction, "@@");
        break;
      case Opcode::GetIndexed:
        binary(name, instruction, "at");
        break;
      case Opcode::GetMemberFeature:
        binary(name, instruction, ".");
        break;
      case Opcode::GetArrayIndex:
        binary(name, instruction, "of");
        break;
      case Opcode::Concat:
        assignment(name, loc(0));
        items(instruction, cursor);
        break;
      case Opcode::GetMetadata:
        assignment(name, loc(0));
        operand(loc(1));
        fmt::format_to(to, " .metadata");
        break;
      case Opcode::GetAnnotatedElements:
        assignment(name, loc(0));
        operand(loc(1));
        fmt::format_to(to, " . annotatedElement");
        break;
      case Opcode::EvaluateFeature:
        assignment(name, loc(0));
        operand(loc(1));
        break;
      case Opcode::CallBuiltin: {
        assignment(name, loc(0));
        auto builtin = builtin_function_name(instruction.operands[1]);
        if (builtin.empty()) record(listing_messages::invalid_builtin);
        fmt::format_to(to, "{}", builtin);
        items(instruction, cursor);
        break;
      }
      case Opcode::End:
        fmt::format_to(to, "== {} -> ", name);
        operand(loc(0));
        fmt::format_to(to, " ==");
        break;
    }
  }

  std::optional<std::string_view> error() const noexcept { return error_; }

 private:
  void record(std::string_view message) {
    if (!error_) error_ = message;
  }

  void assignment(std::string_view name, AddressPointer destination) {
    fmt::format_to(std::back_inserter(out_), "{} ", name);
    operand(destination);
    fmt::format_to(std::back_inserter(out_), " = ");
  }

  // "{name} {destination} = {value} {word} {type}" for the three-location instructions.
  void binary(std::string_view name, const Instruction& instruction, std::string_view word) {
    assignment(name, instruction.location(0));
    operand(instruction.location(1));
    fmt::format_to(std::back_inserter(out_), " {} ", word);
    operand(instruction.location(2));
  }

  void items(const Instruction& instruction, const ByteCodeCursor& cursor) {
    out_.push_back('(');
    for (std::uint32_t i = 0; i < instruction.trailing_count; ++i) {
      if (i != 0) fmt::format_to(std::back_inserter(out_), ", ");
      operand(AddressPointer{cursor.read_u32(instruction.trailing_offset + 4 * i)});
    }
    out_.push_back(')');
  }

  void operand(AddressPointer pointer) {
    auto to = std::back_inserter(out_);
    if (!pointer.is_valid()) return record(listing_messages::invalid_address_mode);
    switch (pointer.mode()) {
      case AddressMode::Self:
        fmt::format_to(to, "self");
        break;
      case AddressMode::Constant: {
        if (pointer.index() >= constants_.size()) return record(listing_messages::constant_out_of_bounds);
        const Value& constant = constants_[pointer.index()];
        if (constant.is_element())
          write_listing_path(out_, *constant.get_element());
        else
          fmt::format_to(to, "{}", constant);
        break;
      }
      case AddressMode::Temporary:
        fmt::format_to(to, "temp[0x{:07x}]", pointer.index());
        break;
      case AddressMode::Null:
        fmt::format_to(to, "null");
        break;
      case AddressMode::True:
        fmt::format_to(to, "true");
        break;
      case AddressMode::False:
        fmt::format_to(to, "false");
        break;
    }
  }

  fmt::memory_buffer& out_;
  std::span<const Value> constants_;
  std::optional<std::string_view> error_;
};

}  // namespace

std::expected<void, ListingError> Script::write_listing(fmt::memory_buffer& out) const {
  if (code_.empty()) return {};
  ByteCodeCursor cursor{code_};
  ListingWriter writer{out, constants_};
  while (true) {
    auto offset = cursor.position();
    auto opcode = std::to_integer<std::uint8_t>(cursor.current());
    auto instruction = cursor.decode();
    if (!instruction) return std::unexpected(ListingError{offset, opcode, instruction.error()});
    writer.write_line(*instruction, cursor);
    out.push_back('\n');
    if (auto error = writer.error()) return std::unexpected(ListingError{offset, opcode, *error});
    if (auto advanced = cursor.advance(instruction->size); !advanced) {
      // Past the final `end` the code is finished; anywhere else it is cut short.
      if (instruction->opcode == Opcode::End) return {};
      return std::unexpected(ListingError{offset, opcode, advanced.error()});
    }
  }
}

std::expected<std::string, ListingError> Script::to_string() const {
  fmt::memory_buffer out;
  if (auto listed = write_listing(out); !listed) return std::unexpected(listed.error());
  return fmt::to_string(out);
}

void ScriptCache::insert(Key key, Script&& script) {
  scripts_.insert_or_assign(key, std::make_shared<Script>(std::move(script)));
}

std::optional<std::shared_ptr<Script>> ScriptCache::find(Key key) const {
  std::optional<std::shared_ptr<Script>> found;
  scripts_.cvisit(key, [&](const auto& entry) { found = entry.second; });
  return found;
}

bool ScriptCache::erase(Key key) { return scripts_.erase(key) != 0; }

}  // namespace norvex::sysml::vm
