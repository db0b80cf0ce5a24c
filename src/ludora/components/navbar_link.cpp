/*
 * Renders one router link, comparing the current route with its target to choose the underlined
 * class or the plain one.
 */
#include "ludora/components/navbar_link.hpp"

#include "ui/router.hpp"

namespace ludora::components::navbar_link {

ui::Element NavbarLink(const NavbarLinkProps& props) {
  const bool current = ui::use_route<Route>() == props.to;
  return ui::link<Route>({.to = props.to, .cls = current ? kCurrentLinkClass : kLinkClass},
                         ui::text(props.label));
}

}  // namespace ludora::components::navbar_link
