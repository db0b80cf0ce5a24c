/*
 * Converts between the core's mutation batches and events and the JSON the bridge script
 * exchanges, and holds two process-wide seams, a folder picker and an external opener, each a
 * std::function in a function-local static. to_json writes, for each op, only the members that
 * apply to it, in a fixed key order. event_from_json rejects anything not shaped as expected
 * rather than filling in defaults. pick_folder and open_external call whatever the setters
 * installed last, and do nothing when nothing is installed.
 */
#include "ui/backend.hpp"

#include <cctype>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

namespace ui {
namespace {

// Gives each op the name the bridge script reads in the "op" member; the fallback return covers
// values outside the enum.
const char* op_name(Mutation::Op op) {
  switch (op) {
    case Mutation::Op::CreateElement:
      return "CreateElement";
    case Mutation::Op::CreateText:
      return "CreateText";
    case Mutation::Op::SetAttribute:
      return "SetAttribute";
    case Mutation::Op::RemoveAttribute:
      return "RemoveAttribute";
    case Mutation::Op::SetText:
      return "SetText";
    case Mutation::Op::SetInnerHtml:
      return "SetInnerHtml";
    case Mutation::Op::Insert:
      return "Insert";
    case Mutation::Op::Remove:
      return "Remove";
    case Mutation::Op::Listen:
      return "Listen";
    case Mutation::Op::Unlisten:
      return "Unlisten";
    case Mutation::Op::PushHistory:
      return "PushHistory";
    case Mutation::Op::SetTitle:
      return "SetTitle";
    case Mutation::Op::ScrollToTop:
      return "ScrollToTop";
    case Mutation::Op::Focus:
      return "Focus";
  }
  return "Unknown";
}

FolderPicker& folder_picker() {
  static FolderPicker picker;
  return picker;
}

ExternalOpener& external_opener() {
  static ExternalOpener opener;
  return opener;
}

bool is_web_address(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || uri.substr(colon + 1, 2) != "//") return false;
  std::string scheme(uri.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (scheme == "http" || scheme == "https") && uri.size() > colon + 3;
}

}  // namespace

std::string to_json(const std::vector<Mutation>& batch) {
  using Op = Mutation::Op;
  // ordered_json keeps members in insertion order, so each object reads op, id, parent, before,
  // name, value.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const Mutation& m : batch) {
    nlohmann::ordered_json j;
    j["op"] = op_name(m.op);
    // Only the three document-wide ops carry no id; Insert also gets parent and before, e.g.
    // {"op":"Insert","id":5,"parent":0,"before":0}.
    const bool has_id = m.op != Op::PushHistory && m.op != Op::SetTitle && m.op != Op::ScrollToTop;
    const bool has_name = m.op == Op::CreateElement || m.op == Op::SetAttribute ||
                          m.op == Op::RemoveAttribute || m.op == Op::Listen || m.op == Op::Unlisten;
    const bool has_value = m.op == Op::CreateText || m.op == Op::SetAttribute ||
                           m.op == Op::SetText || m.op == Op::SetInnerHtml ||
                           m.op == Op::PushHistory || m.op == Op::SetTitle;
    if (has_id) j["id"] = m.id;
    if (m.op == Op::Insert) {
      j["parent"] = m.parent;
      j["before"] = m.before;
    }
    if (has_name) j["name"] = m.name;
    if (has_value) j["value"] = m.value;
    out.push_back(std::move(j));
  }
  // Texts come from the page and the course library; invalid UTF-8 is replaced rather than
  // failing the whole batch.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<Event> event_from_json(const std::string& json) {
  // With exceptions off, malformed text gives a discarded value instead of throwing, so bad input
  // ends in nullopt.
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  Event e;
  const auto target = j.find("target");
  // A negative or fractional target fails here, and one above NodeId's maximum, e.g. 4294967296,
  // fails at the next check.
  if (target == j.end() || !target->is_number_unsigned()) return std::nullopt;
  const auto id = target->get<std::uint64_t>();
  if (id > std::numeric_limits<NodeId>::max()) return std::nullopt;
  e.target = static_cast<NodeId>(id);
  const auto type = j.find("type");
  // The type must be a non-empty string; the value is optional and stays empty when missing, but a
  // value that is present and not a string fails the whole event.
  if (type == j.end() || !type->is_string() || type->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  e.type = type->get<std::string>();
  const auto value = j.find("value");
  if (value != j.end()) {
    if (!value->is_string()) return std::nullopt;
    e.value = value->get<std::string>();
  }
  return e;
}

void set_folder_picker(FolderPicker picker) { folder_picker() = std::move(picker); }

std::optional<std::string> pick_folder(const std::string& title) {
  const FolderPicker& picker = folder_picker();
  // With no picker installed, the result is none, the same as a cancel.
  if (!picker) return std::nullopt;
  return picker(title);
}

void set_external_opener(ExternalOpener opener) { external_opener() = std::move(opener); }

bool has_external_opener() { return static_cast<bool>(external_opener()); }

bool open_external(const std::string& uri) {
  const ExternalOpener& opener = external_opener();
  // The address is checked only when an opener exists; true means the address was handed to the
  // opener, not that a browser opened it.
  if (!opener || !is_web_address(uri)) return false;
  opener(uri);
  return true;
}

}  // namespace ui
