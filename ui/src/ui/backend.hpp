// The seam between the reactive core and what shows its output: the web view in the real
// window (ui/shell) or the in-memory test DOM. The core turns every flush into one batch of
// DOM mutations; a back end applies the batch and reports the page's events back.
// Single-threaded: everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Node identifiers are chosen by the core. Two are fixed: the mount point inside <body>
// and the document's <head>.
using NodeId = std::uint32_t;
inline constexpr NodeId kRootNode = 0;
inline constexpr NodeId kHeadNode = 1;

struct Mutation {
  enum class Op {
    CreateElement,    // id, name = tag
    CreateText,       // id, value = text
    SetAttribute,     // id, name, value ("class" included)
    RemoveAttribute,  // id, name
    SetText,          // id (a text node), value
    SetInnerHtml,     // id, value (raw HTML, from dangerous_inner_html)
    Insert,           // id, parent, before (0 = append at the end; kRootNode is never a sibling)
    Remove,           // id (removed with its subtree; its ids are not reused)
    Listen,           // id, name = event type ("click", "input"). Only the user's own presses
                      // come back: no script's event, no second (or third) click of a
                      // double-click, no repeat of a held Enter or Space, and none of those does
                      // what it would. A user's plain click on a listened link (<a href>) has its
                      // default action prevented, so the link navigates only through the
                      // PushHistory its handler causes; a checkbox still toggles.
    Unlisten,         // id, name
    PushHistory,      // value = path, for history.pushState
    SetTitle,         // value = document title
    ScrollToTop,      // the page back at its top: the document and every scrolled element in
                      // it; sent after the rest of its batch
    Focus,            // id (an element): the keyboard focus moves there; sent last in its batch
  };
  Op op;
  NodeId id = 0;
  NodeId parent = 0;
  NodeId before = 0;
  std::string name{};
  std::string value{};
  bool operator==(const Mutation&) const = default;
};

// An event from the page: "click" or "input" on a listened node (value: the input's value),
// or "popstate" (target 0, value: the new path).
struct Event {
  NodeId target = 0;
  std::string type{};
  std::string value{};
  bool operator==(const Event&) const = default;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual void apply(const std::vector<Mutation>& batch) = 0;
};

// The batch as the bridge script reads it: a JSON array of objects
// {"op": "<Op name>", "id": n, "parent": n, "before": n, "name": "…", "value": "…"},
// members that do not apply to the op left out.
std::string to_json(const std::vector<Mutation>& batch);
// An event as the bridge script posts it: {"target": n, "type": "…", "value": "…"}.
std::optional<Event> event_from_json(const std::string& json);

// The native folder picker behind a seam: the shell installs the GTK dialog, tests replace
// it. Returns the chosen folder, or none when the user cancelled.
using FolderPicker = std::function<std::optional<std::string>(const std::string& title)>;
void set_folder_picker(FolderPicker picker);
std::optional<std::string> pick_folder(const std::string& title);

// Opening a web address in the system's browser, behind a seam: the shell uses it for the
// links the page follows out of the app, and installs the system's browser at launch unless
// an opener is installed already (tests install theirs before).
using ExternalOpener = std::function<void(const std::string& uri)>;
void set_external_opener(ExternalOpener opener);
bool has_external_opener();
// Hands an http or https address to the opener. Anything else (another scheme, no opener)
// is refused: false.
bool open_external(const std::string& uri);

}  // namespace ui
