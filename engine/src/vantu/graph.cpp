#include "vantu/graph.hpp"
