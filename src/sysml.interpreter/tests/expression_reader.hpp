#pragma once
// Expressions whose names must already refer to elements, until models are linked: a small reader of
// the expression notation that makes the model elements the way the builder does (operator expressions
// whose operands are input parameters with feature values, classification type arguments as typed
// parameters, `x.metadata` and `x meta T` as metadata access), optionally as the value of an attribute
// `x` of a new part definition, with every name bound to an element that the caller registers. The
// tests of classification and compile mode, the benchmarks and a fuzz target share it.

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_accessor.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/relationship_accessors.hpp"

namespace norvex::sysml::vm::testing {

class ExpressionReader {
 public:
  ExpressionReader(SysMLDocument& document, const std::map<std::string, Element*, std::less<>>& names)
      : doc_{document}, names_{names} {}

  // The expression of the text, owned by nothing yet.
  Expression& read(std::string_view text) {
    text_ = text;
    position_ = 0;
    next();
    Expression& e = expression();
    if (!token_.empty()) fail("unexpected");
    return e;
  }

  // `part def P { attribute x = <text>; }`: the expression, the value of `x` in a new part definition.
  Expression& read_as_value(std::string_view text) {
    Expression& e = read(text);
    auto& owner = sysml::testing::add_new_member<PartDefinition>(*doc_.root());
    auto& attribute = sysml::testing::add_new_member<AttributeUsage>(owner, Types::FeatureMembership);
    MemberAccessor<FeatureValue, Expression, true>{&attribute, attribute.feature_value_slot()}
        .set_member_element(e);
    return e;
  }

  // An operator expression with the operands, as the builders make it.
  Expression& make_operator(Operator op, std::initializer_list<Expression*> operands) {
    auto& e = doc_.create<OperatorExpression>();
    e.set_operator_kind(op);
    for (Expression* operand : operands) append_argument(instantiation_arguments(e), *operand);
    return e;
  }

  // A classification expression; a null operand tests `self`, a null type leaves the argument out.
  Expression& make_classification(Operator op, Expression* operand, Element* type) {
    Expression& e = make_operator(op, {});
    if (operand != nullptr)
      append_argument(instantiation_arguments(static_cast<OperatorExpression&>(e)), *operand);
    auto& reference = doc_.create<Feature>();
    sysml::testing::add_member(e, reference, Types::ParameterMembership);
    if (type != nullptr) sysml::testing::relate(reference, type->cast<Type>(), Types::FeatureTyping);
    return e;
  }

  Expression& make_metadata_access(Element& referenced) {
    auto& e = doc_.create<MetadataAccessExpression>();
    referenced_element_member(e).set_member_element(referenced);
    return e;
  }

 private:
  [[noreturn]] void fail(std::string_view what) const {
    throw std::invalid_argument(fmt::format("{} '{}' at {} in: {}", what, token_, position_, text_));
  }

  void next() {
    while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_])))
      ++position_;
    std::size_t start = position_;
    if (position_ >= text_.size()) {
      token_ = {};
      return;
    }
    char c = text_[position_];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (position_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[position_])) ||
                                          (text_[position_] == '.' && position_ + 1 < text_.size() &&
                                           std::isdigit(static_cast<unsigned char>(text_[position_ + 1])))))
        ++position_;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      while (position_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[position_])) ||
                                          text_[position_] == '_' || text_.substr(position_, 2) == "::"))
        position_ += text_.substr(position_, 2) == "::" ? 2 : 1;
    } else if (c == '"') {
      for (++position_; position_ < text_.size() && text_[position_] != '"'; ++position_)
        if (text_[position_] == '\\') ++position_;
      ++position_;
    } else {
      for (std::string_view symbol : {"===", "!==", "??", "==", "!=", "<=", ">=", "..", "**", "@@"}) {
        if (text_.substr(position_, symbol.size()) == symbol) {
          position_ += symbol.size();
          token_ = text_.substr(start, position_ - start);
          return;
        }
      }
      ++position_;
    }
    token_ = text_.substr(start, position_ - start);
  }

  bool accept(std::string_view token) {
    if (token_ != token) return false;
    next();
    return true;
  }
  void expect(std::string_view token) {
    if (!accept(token)) fail(fmt::format("expected '{}', got", token));
  }

  Element& named(std::string_view name) {
    auto it = names_.find(name);
    if (it == names_.end()) fail("unknown name");
    return *it->second;
  }

  Expression& binary(Operator op, Expression& left, Expression& right) {
    return make_operator(op, {&left, &right});
  }

  Expression& expression() {
    if (accept("if")) {
      Expression& condition = expression();
      expect("?");
      Expression& then_branch = expression();
      expect("else");
      Expression& else_branch = expression();
      return make_operator(Operator::If, {&condition, &then_branch, &else_branch});
    }
    return left_associative({{"??", Operator::NullCoalescing}}, &ExpressionReader::implies);
  }

  using Level = Expression& (ExpressionReader::*)();
  struct Symbol {
    std::string_view text;
    Operator op;
  };

  // next (symbol next)*, grouped to the left.
  Expression& left_associative(std::initializer_list<Symbol> symbols, Level next) {
    Expression* e = &(this->*next)();
    while (true) {
      const Symbol* found = nullptr;
      for (const Symbol& symbol : symbols)
        if (accept(symbol.text)) {
          found = &symbol;
          break;
        }
      if (found == nullptr) return *e;
      e = &binary(found->op, *e, (this->*next)());
    }
  }

  Expression& implies() {
    return left_associative({{"implies", Operator::Implies}}, &ExpressionReader::disjunction);
  }
  Expression& disjunction() {
    return left_associative({{"or", Operator::LogicalOr}, {"|", Operator::Or}}, &ExpressionReader::exclusive);
  }
  Expression& exclusive() {
    return left_associative({{"xor", Operator::Xor}}, &ExpressionReader::conjunction);
  }
  Expression& conjunction() {
    return left_associative({{"and", Operator::LogicalAnd}, {"&", Operator::And}},
                            &ExpressionReader::equality);
  }
  Expression& equality() {
    return left_associative({{"==", Operator::Equals},
                             {"===", Operator::Same},
                             {"!=", Operator::NotEquals},
                             {"!==", Operator::NotSame}},
                            &ExpressionReader::classification);
  }

  std::optional<Operator> classification_operator() {
    static constexpr std::pair<std::string_view, Operator> operators[]{
        {"istype", Operator::IsType}, {"hastype", Operator::HasType}, {"@@", Operator::AtAt},
        {"@", Operator::At},          {"as", Operator::As},           {"meta", Operator::Meta}};
    for (auto [symbol, op] : operators)
      if (accept(symbol)) return op;
    return std::nullopt;
  }

  Expression& classification() {
    if (auto op = classification_operator()) return make_classification(*op, nullptr, &named(type_name()));
    // `x @@ T` and `x meta T` read the metadata of the element named x.
    if (names_.contains(token_)) {
      auto saved_token = token_;
      auto saved_position = position_;
      next();
      if (token_ == "@@" || token_ == "meta") {
        Operator op = *classification_operator();
        return make_classification(op, &make_metadata_access(named(saved_token)), &named(type_name()));
      }
      token_ = saved_token;
      position_ = saved_position;
    }
    Expression& e = relational();
    if (auto op = classification_operator()) return make_classification(*op, &e, &named(type_name()));
    return e;
  }

  std::string_view type_name() {
    std::string_view name = token_;
    next();
    return name;
  }

  Expression& relational() {
    return left_associative({{"<=", Operator::LessEqual},
                             {">=", Operator::GreaterEqual},
                             {"<", Operator::Less},
                             {">", Operator::Greater}},
                            &ExpressionReader::range);
  }

  Expression& range() {
    Expression& e = additive();
    if (accept("..")) return binary(Operator::Range, e, additive());
    return e;
  }

  Expression& additive() {
    return left_associative({{"+", Operator::Plus}, {"-", Operator::Minus}},
                            &ExpressionReader::multiplicative);
  }
  Expression& multiplicative() {
    return left_associative({{"*", Operator::Multiply}, {"/", Operator::Divide}, {"%", Operator::Modulo}},
                            &ExpressionReader::exponent);
  }

  Expression& exponent() {
    Expression& e = unary();
    if (accept("**")) return binary(Operator::ExponentStar, e, exponent());
    if (accept("^")) return binary(Operator::ExponentCaret, e, exponent());
    return e;
  }

  Expression& unary() {
    if (accept("+")) return make_operator(Operator::Plus, {&unary()});
    if (accept("-")) return make_operator(Operator::Minus, {&unary()});
    if (accept("~")) return make_operator(Operator::Conjugation, {&unary()});
    if (accept("not")) return make_operator(Operator::Not, {&unary()});
    if (accept("all")) return make_classification(Operator::All, nullptr, &named(type_name()));
    return postfix();
  }

  Expression& postfix() {
    Expression* e = &primary();
    while (true) {
      if (accept("#")) {
        expect("(");
        Expression& index = expression();
        expect(")");
        auto& indexing = doc_.create<IndexExpression>();
        append_argument(instantiation_arguments(indexing), *e);
        append_argument(instantiation_arguments(indexing), index);
        e = &indexing;
      } else if (accept("[")) {
        Expression& unit = expression();
        expect("]");
        e = &binary(Operator::Quantity, *e, unit);
      } else {
        return *e;
      }
    }
  }

  Expression& primary() {
    std::string_view token = token_;
    if (token.empty()) fail("unexpected end");
    if (accept("(")) {
      if (accept(")")) return doc_.create<NullExpression>();
      Expression& e = sequence();
      expect(")");
      return e;
    }
    if (accept("{")) {
      expect("}");
      return doc_.create<Expression>();
    }
    if (accept("null")) return doc_.create<NullExpression>();
    if (accept("*")) return doc_.create<LiteralInfinity>();
    if (accept("true") || accept("false")) {
      auto& literal = doc_.create<LiteralBoolean>();
      literal.set_value(token == "true");
      return literal;
    }
    if (token.front() == '"') {
      next();
      auto& literal = doc_.create<LiteralString>();
      literal.set_value(unescape(token.substr(1, token.size() - 2)));
      return literal;
    }
    if (std::isdigit(static_cast<unsigned char>(token.front()))) {
      next();
      if (token.find_first_of(".eE") != std::string_view::npos) {
        auto& literal = doc_.create<LiteralRational>();
        literal.set_value(std::stod(std::string{token}));
        return literal;
      }
      std::uint64_t number = 0;
      std::from_chars(token.data(), token.data() + token.size(), number);
      auto& literal = doc_.create<LiteralInteger>();
      literal.set_value(number);
      return literal;
    }
    next();
    if (accept(".")) {
      expect("metadata");
      return make_metadata_access(named(token));
    }
    if (accept("(")) {
      auto& invocation = doc_.create<InvocationExpression>();
      if (!accept(")")) {
        do append_argument(instantiation_arguments(invocation), expression());
        while (accept(","));
        expect(")");
      }
      return invocation;
    }
    return doc_.create<FeatureReferenceExpression>();
  }

  // (a, b, c) nests to the right: a, (b, c).
  Expression& sequence() {
    Expression& first = expression();
    if (!accept(",")) return first;
    if (token_ == ")") return make_operator(Operator::Comma, {&first});
    return make_operator(Operator::Comma, {&first, &sequence()});
  }

  static std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) ++i;
      out.push_back(text[i]);
    }
    return out;
  }

  SysMLDocument& doc_;
  const std::map<std::string, Element*, std::less<>>& names_;
  std::string_view text_;
  std::size_t position_ = 0;
  std::string_view token_;
};

}  // namespace norvex::sysml::vm::testing
