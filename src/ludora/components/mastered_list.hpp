// The list of lessons and courses on the engine's mastered list, in the byte order of their
// identifiers, each with a "Remove" button that lets the scheduler offer the unit again.
// UI thread only: the list takes the engine's lock shared for its one query, a removal takes it
// exclusive for the removal alone.
#pragma once

#include "ui/element.hpp"

namespace ludora::components::mastered_list {

ui::Element MasteredList();

}  // namespace ludora::components::mastered_list
