/*
 * Runs the recitation on a detached thread: start() creates one ChannelState, keeps its StopSender
 * in the Chantor and moves the StopReceiver, a copy of the options and a copy of the count handle
 * into the thread. The thread calls recite() with a DiscardingOutput and a Pacer that turns
 * per-step sleeps into slices of kQuantumNs. recite() looks at the channel only at the top of each
 * cycle, so a sent message or a destroyed sender ends the thread after the cycle in progress.
 * Prelude and conclusion are split into one-character steps by character_length.
 */
#include "chantor/chantor.hpp"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace chantor {
namespace detail {

StopSender& StopSender::operator=(StopSender&& other) noexcept {
  if (this != &other) {
    // Replacing a live sender disconnects its old channel, so the thread on that channel stops
    // instead of reciting on with no way to reach it.
    if (state_) state_->disconnected.store(true, std::memory_order_release);
    state_ = std::move(other.state_);
  }
  return *this;
}

StopSender::~StopSender() {
  // A moved-from sender has a null state and does nothing; otherwise destroying the sender
  // disconnects the channel, which ends the thread at its next cycle check.
  if (state_) state_->disconnected.store(true, std::memory_order_release);
}

Received StopReceiver::try_receive() const {
  // Message is checked first, so a channel that was sent to and then disconnected, as stop()
  // leaves it, reads as Message.
  if (state_->message.load(std::memory_order_acquire)) return Received::Message;
  if (state_->disconnected.load(std::memory_order_acquire)) return Received::Disconnected;
  return Received::Empty;
}

bool DiscardingOutput::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // The buffer is emptied only when more bytes must go in: writing exactly kBufferSize bytes
    // counts no flush until the next write.
    if (used_ == kBufferSize) {
      // The sink takes the whole buffer and keeps nothing.
      used_ = 0;
      ++flushes_;
    }
    std::size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_ + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
  return true;
}

std::size_t character_length(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The caller must pass non-empty text, since byte 0 is read unchecked.
  unsigned char lead = byte(0);
  // Lead byte 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4; a
  // continuation byte or 0xF8 to 0xFF gives 0. For example 0xE0 >> 4 is 0xE, so 3.
  std::size_t len = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
  // An invalid lead or a sequence cut short counts as one byte, so the caller always advances.
  if (len == 0 || len > text.size()) return 1;
  for (std::size_t i = 1; i < len; ++i) {
    // Every following byte must be 10xxxxxx; "\xC3x" therefore gives 1.
    if ((byte(i) & 0xC0) != 0x80) return 1;
  }
  return len;
}

namespace {

// One character per step.
bool recite_text(const std::string& text, std::uint64_t repeats, std::uint64_t rate_ns, Output& out,
                 const std::function<void(std::uint64_t)>& sleep_ns) {
  // Zero repeats write and sleep nothing.
  for (std::uint64_t r = 0; r < repeats; ++r) {
    std::string_view rest = text;
    while (!rest.empty()) {
      std::size_t n = character_length(rest);
      if (!out.write(rest.substr(0, n))) return false;
      rest.remove_prefix(n);
      sleep_ns(rate_ns);
    }
  }
  return true;
}

}  // namespace

void sleep_for_ns(std::uint64_t ns) {
  timespec request{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  timespec remaining{};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &remaining) == EINTR) request = remaining;
}

void Pacer::operator()(std::uint64_t ns) {
  owed_ns_ += ns;
  // The whole owed amount is slept at once, even beyond the quantum. With quantum 9 and steps of 3
  // ns, the third step sleeps 9; a remainder below the quantum stays owed.
  if (owed_ns_ >= quantum_ns_) {
    sleep_(owed_ns_);
    owed_ns_ = 0;
  }
}

Ended recite(const ChantorOptions& options, const StopReceiver& stop, CycleCount& count,
             Output& out, const std::function<void(std::uint64_t)>& sleep_ns) {
  for (std::uint64_t cycle = 0;; ++cycle) {
    // A limit of 0 returns before any write or stop check.
    if (options.cycle_limit && cycle >= *options.cycle_limit) return Ended::CycleLimit;
    // Both Message and Disconnected end the loop.
    if (stop.try_receive() != Received::Empty) return Ended::Stopped;

    if (options.prelude && !recite_text(*options.prelude, options.prelude_repeats.value_or(1),
                                        options.rate_ns, out, sleep_ns)) {
      return Ended::WriteFailed;
    }
    for (const SyllableList& list : options.syllable_lists) {
      for (std::uint64_t r = 0; r < list.repeats.value_or(1); ++r) {
        for (const std::string& syllable : list.syllables) {
          if (!out.write(syllable) || !out.write("\n")) return Ended::WriteFailed;
          sleep_ns(options.rate_ns);
        }
      }
    }
    if (options.conclusion &&
        !recite_text(*options.conclusion, options.conclusion_repeats.value_or(1), options.rate_ns,
                     out, sleep_ns)) {
      return Ended::WriteFailed;
    }
    // Counted only after a whole cycle; every failed write returns before this.
    count.add_one();
  }
}

}  // namespace detail

Chantor::Chantor(ChantorOptions options)
    : options_(std::move(options)), cycle_count_(std::make_shared<CycleCount>()) {}

tl::expected<void, Error> Chantor::start() {
  (void)stop();
  try {
    auto state = std::make_shared<detail::ChannelState>();
    detail::StopSender sender(state);
    detail::StopReceiver receiver(state);
    std::thread thread(
        [options = options_, receiver = std::move(receiver), count = cycle_count_]() mutable {
          detail::DiscardingOutput out;
          detail::Pacer pacer(detail::Pacer::kQuantumNs, detail::sleep_for_ns);
          // Nobody reads how the thread ended.
          (void)detail::recite(options, receiver, *count, out, std::ref(pacer));
        });
    thread.detach();
    // If the thread cannot be created, sender is destroyed here and nothing is stored.
    stop_sender_.emplace(std::move(sender));
  } catch (const std::exception& e) {
    return tl::unexpected(Error{std::string("cannot start the recitation thread: ") + e.what()});
  }
  return {};
}

tl::expected<void, Error> Chantor::stop() {
  if (stop_sender_) {
    // The sender is taken out and reset before sending; its destruction at scope end also marks
    // the channel disconnected.
    detail::StopSender sender = std::move(*stop_sender_);
    stop_sender_.reset();
    sender.send();
  }
  return {};
}

}  // namespace chantor
