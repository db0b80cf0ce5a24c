/*
 * Implements ChainedError as a linked chain of ErrorObjects, outermost first. Each added context
 * wraps the old head in a ContextError whose source() is that old head. chain() walks the source()
 * links from the head, so an inner error's own causes, such as an enumeration error's cause, are
 * listed too. display_alternate, messages and debug all format that walk.
 */
#include "vantu/error.hpp"

#include <cctype>

#include <fmt/format.h>

namespace vantu {
namespace {

// The innermost link made by msg and from_exception. It has no source, so a chain built by msg
// ends here.
class MessageError final : public ErrorObject {
 public:
  explicit MessageError(std::string message) : message_(std::move(message)) {}
  std::string display() const override { return message_; }
  std::string debug() const override { return quote_debug(message_); }

 private:
  std::string message_;
};

// A context message around the rest of the chain.
class ContextError final : public ErrorObject {
 public:
  ContextError(std::string message, std::unique_ptr<ErrorObject> inner)
      : message_(std::move(message)), inner_(std::move(inner)) {}
  std::string display() const override { return message_; }
  std::string debug() const override { return quote_debug(message_); }
  const ErrorObject* source() const override { return inner_.get(); }

 private:
  std::string message_;
  std::unique_ptr<ErrorObject> inner_;
};

// Indents every line after the first, so a multi-line message stays under its number; the caller
// writes the first line's indent.
void append_indented(std::string& out, const std::string& text, std::string_view indent) {
  for (char c : text) {
    out.push_back(c);
    if (c == '\n') out += indent;
  }
}

}  // namespace

ChainedError ChainedError::msg(std::string message) {
  return ChainedError(std::make_unique<MessageError>(std::move(message)));
}

ChainedError ChainedError::from_exception(const std::exception& e) { return msg(e.what()); }

ChainedError ChainedError::context(std::string message) && {
  add_context(std::move(message));
  return std::move(*this);
}

ChainedError& ChainedError::add_context(std::string message) & {
  head_ = std::make_unique<ContextError>(std::move(message), std::move(head_));
  return *this;
}

std::string ChainedError::display() const { return head_->display(); }

std::string ChainedError::display_alternate() const {
  std::string out;
  for (const ErrorObject* e = head_.get(); e != nullptr; e = e->source()) {
    // Puts a separator before every element after the head, even if the head's text is empty. For
    // example, "cannot add unit x" followed by "disk full" gives "cannot add unit x: disk full".
    if (!out.empty() || e != head_.get()) out += ": ";
    out += e->display();
  }
  return out;
}

const ErrorObject* ChainedError::source() const { return head_->source(); }

std::vector<const ErrorObject*> ChainedError::chain() const {
  std::vector<const ErrorObject*> out;
  for (const ErrorObject* e = head_.get(); e != nullptr; e = e->source()) out.push_back(e);
  return out;
}

std::vector<std::string> ChainedError::messages() const {
  std::vector<std::string> out;
  for (const ErrorObject* e : chain()) out.push_back(e->display());
  return out;
}

std::string ChainedError::debug() const {
  const std::vector<const ErrorObject*> links = chain();
  std::string out = links.front()->display();
  // A single cause is indented four spaces. With several, each is numbered from 0 and
  // right-aligned to five columns, as in "    0: ".
  if (links.size() > 1) {
    out += "\n\nCaused by:";
    if (links.size() == 2) {
      out += "\n    ";
      append_indented(out, links[1]->display(), "    ");
    } else {
      for (std::size_t i = 1; i < links.size(); ++i) {
        out += fmt::format("\n{:>5}: ", i - 1);
        append_indented(out, links[i]->display(), "       ");
      }
    }
  }
  if (backtrace_) {
    std::string trace = *backtrace_;
    // Trailing whitespace is trimmed so that the output ends on the trace's last line.
    while (!trace.empty() && std::isspace(static_cast<unsigned char>(trace.back()))) {
      trace.pop_back();
    }
    out += "\n\nStack backtrace:\n" + trace;
  }
  return out;
}

}  // namespace vantu
