/*
 * Supplies the engine's fixed recitation settings and wraps a chantor::Chantor built from them.
 * default_options sets the two text blocks below as prelude and conclusion, two syllable lists of
 * 108 repeats each, no repeat counts or cycle limit, and a rate of 108,000 ns. start forwards to
 * the wrapped chantor and turns its error message into a ChainedError.
 */
#include "vantu/chantor.hpp"

#include <utility>

namespace vantu::chantor {

namespace {

// 515 characters (555 bytes) in 16 lines.
constexpr const char* kPrelude =
    "\u0F68\n"
    "\n"
    "M\u0100 R\u00C9 N\u00DC KA LO MI TSU NA RE PO DHA A\n"
    "K\u014C S\u012A T\u00DA SO TA GU BE ZHO YA NI DRU A\n"
    "L\u00C0 V\u00D6 \u00D1A KA LO MI TSU NA RE PO DHA A\n"
    "P\u00C9 M\u0100 R\u00C9 SO TA GU BE ZHO YA NI DRU A\n"
    "N\u00DC K\u014C S\u012A KA LO MI TSU NA RE PO DHA A\n"
    "T\u00DA L\u00C0 V\u00D6 SO TA GU BE ZHO YA NI DRU A\n"
    "\u00D1A P\u00C9 M\u0100 KA LO MI TSU NA RE PO DHA A\n"
    "R\u00C9 N\u00DC K\u014C SO TA GU BE ZHO YA NI DRU A\n"
    "S\u012A T\u00DA L\u00C0 KA LO MI TSU NA RE PO HA A\n"
    "V\u00D6 \u00D1A P\u00C9 SO TA GU BE ZHO YA NI DU A\n"
    "M\u0100 R\u00C9 KA LO MI TSU NA RE PO DHA VI\n"
    "N\u00DC K\u014C TA GU BE ZHO YA NI DRU SHA KA\n"
    "S\u012A T\u00DA MI TSU NA RE PO DHA VI SO TA A\n"
    "L\u00C0 V\u00D6 BE ZHO YA NI DRU SHA KA LO MI\n";

// 103 characters (108 bytes) in 4 lines.
constexpr const char* kConclusion =
    "M\u0100 R\u00C9 KA LO MI SU NA RE A\n"
    "N\u00DC DHA VI SO TA GU BE ZHO\n"
    "K\u014C NI DU SHA KA LO MI A A\n"
    "S\u012A NA RE PO DHA VI SO TA\n";

}  // namespace

::chantor::ChantorOptions default_options() {
  // Designated initialisers must follow ChantorOptions' member order. std::nullopt leaves the
  // repeat counts and the cycle limit unset.
  return ::chantor::ChantorOptions{
      .prelude = kPrelude,
      .prelude_repeats = std::nullopt,
      .syllable_lists =
          {
              {{"om", "a", "ra", "pa", "tsa", "na", "dhi"}, 108},
              {{"om", "pe", "mo", "yo", "gi", "ni", "ta", "r\u00E9", "tu", "tta", "r\u00E9", "tu",
                "r\u00E9", "praj", "na", "hrim", "hrim", "so", "ha"},
               108},
          },
      .conclusion = kConclusion,
      .conclusion_repeats = std::nullopt,
      .cycle_limit = std::nullopt,
      .rate_ns = 108'000,
  };
}

// The options are fixed at construction. The thread does not run until start is called.
VantuChantor::VantuChantor() : chantor_(default_options()) {}

Result<void, ChainedError> VantuChantor::start() {
  // Only the error's message carries over into the ChainedError.
  return chantor_.start().map_error(
      [](::chantor::Error e) { return ChainedError::msg(std::move(e.message)); });
}

}  // namespace vantu::chantor
