// The runtime: owns the mounted component tree of the page and drives a back end. It renders
// the root component on mount, turns every page event into a call of the handler listening
// on that node, batches the signal writes the handler makes and ends with one flush: the
// dirty components re-render top-down and the resulting DOM mutations go to the back end as
// one batch. After a handler of a form control, the control shows what the render says (its
// value, a checkbox's tick), whether or not the render changed. The tree outlives the page:
// a reloaded page gets it whole (remount). The runtime is the error boundary of last resort:
// nothing a handler or a render throws escapes it.
// Single-threaded: construct, mount, dispatch and destroy on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/backend.hpp"
#include "ui/element.hpp"

namespace ui {

class Runtime {
 public:
  // `root` is called as the root component's render; `initial_path` is the page's location
  // when it opens ("/" for the start page). `title` is the document's title while no
  // head::title is mounted (the application's name).
  Runtime(Backend& backend, std::function<Element()> root, std::string initial_path = "/",
          std::string title = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Renders the whole tree once and sends the first batch. Call once.
  void mount();
  // The page was loaded anew (a reload, a restarted web process) and is empty: sends the whole
  // mounted tree to it as it stands, state and all, then follows the new page's `path`.
  // Mounts first when not mounted yet.
  void remount(const std::string& path);
  // Handles one page event: "click"/"input" on a listened node, or "popstate" (value: path).
  // Events for nodes that no longer exist are ignored.
  void dispatch(const Event& event);
  // Re-renders whatever is dirty now and sends the batch, if any. Writes made outside a
  // handler flush by themselves; this is for callers that batch on their own.
  void flush();

  // The page's current path, as the router reads it.
  const std::string& path() const;
  bool mounted() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Changes the page's location from a handler or render: the router follows, and the page
// gets a history entry. Without a running runtime this does nothing.
void navigate(const std::string& path);

// From a handler or a render: once the flush's changes are on the page, the page scrolls back
// to its top. Asked for more than once in a flush, it scrolls once. Without a running runtime
// this does nothing.
void scroll_to_top();

// From a handler or a render: once the flush's changes are on the page (and after its scroll),
// the keyboard focus moves to the element whose id attribute is `element_id` (the first in
// document order). Only an element the components rendered takes it, none of an inner HTML or
// of the head; when none has the id, the focus stays where it was (and stderr says so). Asked
// for more than once in a flush, the last one counts. Without a running runtime this does
// nothing.
void focus(std::string element_id);

}  // namespace ui
