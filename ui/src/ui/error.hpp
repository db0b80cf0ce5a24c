// Errors in the UI: a handler or a render that fails hands its error to the nearest error
// boundary above it, which shows a default display of the message with a "Dismiss" button
// above its children (they stay mounted and keep their state; a failed render shows nothing). The
// runtime holds a boundary around the root, so no error escapes it. Handlers either call
// report_error or throw (UiError or any std::exception); the runtime catches at the handler's and
// the render's boundary. Single-threaded: the UI thread.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/element.hpp"

namespace ui {

class UiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Hands `message` to the boundary nearest to the running handler or render. Outside both it
// goes to the root boundary of the runtime that ran last.
void report_error(std::string message);

// Class names of the default display, for style sheets and tests.
inline constexpr const char* kErrorClass = "ui-error";
inline constexpr const char* kErrorMessageClass = "ui-error-message";
inline constexpr const char* kErrorDismissClass = "ui-error-dismiss";
inline constexpr const char* kErrorDismissText = "Dismiss";

Element error_boundary(std::vector<Element> children);

template <class... C>
Element error_boundary(C&&... children) {
  return error_boundary(detail::children(std::forward<C>(children)...));
}

}  // namespace ui
