// One link of the navigation bar, underlined while its screen is shown.
// Single-threaded: the UI thread.
#pragma once

#include <string>

#include "ludora/route.hpp"
#include "ui/element.hpp"

namespace ludora::components::navbar_link {

inline constexpr const char* kLinkClass = "p-2 m-1 hover:bg-amber-900 hover:text-amber-50";
inline constexpr const char* kCurrentLinkClass =
    "p-2 m-1 hover:bg-amber-900 hover:text-amber-50 border-b-2 border-b-amber-900";

struct NavbarLinkProps {
  Route to{};
  std::string label{};
  bool operator==(const NavbarLinkProps&) const = default;
};

ui::Element NavbarLink(const NavbarLinkProps& props);

}  // namespace ludora::components::navbar_link
