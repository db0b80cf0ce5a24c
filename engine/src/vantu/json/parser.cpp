// Parsing: the pre-lexer feeds nlohmann's strict SAX parser, whose events the tree builder
// turns into a Value tree.
#include <exception>
#include <istream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "vantu/json.hpp"
#include "vantu/json/pre_lexer.hpp"
#include "vantu/json/tree_builder.hpp"

namespace vantu::json {
namespace {

using detail::Scanner;
using detail::StreamSource;
using detail::TextSource;
using detail::TreeBuilder;

template <class Source>
Result<Value, ChainedError> run_parser(Source source) {
  try {
    Scanner<Source> scanner(std::move(source));
    TreeBuilder builder(scanner.hidden());
    using Iterator = typename Scanner<Source>::Iterator;
    const bool ok = nlohmann::json::sax_parse(Iterator(&scanner), Iterator(), &builder,
                                              nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    if (scanner.saw_nul()) return fail("a NUL character is not allowed");
    if (!ok || !builder.root()) {
      return fail(builder.error().empty() ? "invalid JSON" : builder.error());
    }
    return std::move(*builder.root());
  } catch (const std::exception& e) {
    return unexpected<ChainedError>(ChainedError::from_exception(e));
  }
}

constexpr std::string_view kBomError = "a byte-order mark is not allowed";

}  // namespace

Result<Value, ChainedError> parse(std::string_view text) {
  // nlohmann skips a leading byte-order mark; the engine's files must not have one.
  if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xEF) {
    return fail(std::string(kBomError));
  }
  return run_parser(TextSource(text));
}

Result<Value, ChainedError> parse(std::istream& in) {
  try {
    if (in.peek() == 0xEF) return fail(std::string(kBomError));
  } catch (const std::exception& e) {
    return unexpected<ChainedError>(ChainedError::from_exception(e));
  }
  return run_parser(StreamSource(in));
}

}  // namespace vantu::json
