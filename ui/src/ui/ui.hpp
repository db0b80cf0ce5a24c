// Everything an application component needs from the UI layer.
#pragma once

#include "ui/assets.hpp"
#include "ui/backend.hpp"
#include "ui/element.hpp"
#include "ui/error.hpp"
#include "ui/hooks.hpp"
#include "ui/router.hpp"
#include "ui/runtime.hpp"
#include "ui/signal.hpp"
