// The engine's background recitation: a chantor::Chantor with the engine's fixed texts.
// The facade makes the default value and starts it once while building the engine; the
// thread ends within one cycle after the value is dropped.
#pragma once

#include "chantor/chantor.hpp"
#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::chantor {

// The engine's fixed recitation: the prelude, two syllable lists of 108 repeats, the
// conclusion, endless cycles, 108,000 ns after each step.
::chantor::ChantorOptions default_options();

class VantuChantor {
 public:
  VantuChantor();

  // Starts the reciting thread (stopping one started before).
  Result<void, ChainedError> start();

  ::chantor::Chantor& chantor() noexcept { return chantor_; }
  const ::chantor::Chantor& chantor() const noexcept { return chantor_; }

 private:
  ::chantor::Chantor chantor_;
};

}  // namespace vantu::chantor
