// A background thread that recites fixed texts at a fixed pace, in cycles, into an output that
// discards every byte. It shares only a stop channel and a cycle count with the rest of the
// program; a stop is noticed between cycles, never in the middle of one.
//
// Threading: start() and stop() change the Chantor and need exclusive access to it. The
// reciting thread works on its own copy of the options and is never joined.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

namespace chantor {

struct SyllableList {
  std::vector<std::string> syllables = {};
  // How many times the whole list is recited in a cycle; absent means once.
  std::optional<std::uint64_t> repeats = std::nullopt;
};

struct ChantorOptions {
  // Recited first in every cycle, one character at a time.
  std::optional<std::string> prelude = std::nullopt;
  std::optional<std::uint64_t> prelude_repeats = std::nullopt;
  std::vector<SyllableList> syllable_lists = {};
  // Recited last in every cycle, one character at a time.
  std::optional<std::string> conclusion = std::nullopt;
  std::optional<std::uint64_t> conclusion_repeats = std::nullopt;
  // Cycles after which the thread ends; absent means endless.
  std::optional<std::uint64_t> cycle_limit = std::nullopt;
  // Nanoseconds of sleep after each character or syllable.
  std::uint64_t rate_ns = 0;
};

// The failure of starting a recitation.
struct Error {
  std::string message;
};

// Finished cycles, added to by every thread a Chantor started.
class CycleCount {
 public:
  void add_one() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  std::uint64_t get() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  std::uint64_t count_ = 0;
};

namespace detail {

// A one-way channel of empty messages. Dropping the sender disconnects it.
struct ChannelState {
  std::atomic<bool> message{false};
  std::atomic<bool> disconnected{false};
};

class StopSender {
 public:
  explicit StopSender(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}
  StopSender(StopSender&&) noexcept = default;
  StopSender& operator=(StopSender&& other) noexcept;
  StopSender(const StopSender&) = delete;
  StopSender& operator=(const StopSender&) = delete;
  ~StopSender();
  void send() const { state_->message.store(true, std::memory_order_release); }

 private:
  std::shared_ptr<ChannelState> state_;
};

enum class Received { Empty, Message, Disconnected };

class StopReceiver {
 public:
  explicit StopReceiver(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}
  // Looks at the channel without waiting.
  Received try_receive() const;

 private:
  std::shared_ptr<ChannelState> state_;
};

// Where the recited bytes go. A false return is a failed write.
class Output {
 public:
  virtual ~Output() = default;
  virtual bool write(std::string_view bytes) = 0;
};

// An 8,192-byte buffer in front of a sink that discards every byte.
class DiscardingOutput final : public Output {
 public:
  static constexpr std::size_t kBufferSize = 8192;
  bool write(std::string_view bytes) override;
  std::uint64_t flushes() const { return flushes_; }

 private:
  char buffer_[kBufferSize];
  std::size_t used_ = 0;
  std::uint64_t flushes_ = 0;
};

void sleep_for_ns(std::uint64_t ns);

// Keeps the pace of one sleep per step while waking the thread far less often: the steps'
// sleeps are added up and slept off together once they reach the quantum. A wake-up costs
// tens of microseconds here, so sleeping 108 us after each of 3,426 steps a cycle would
// cost over a tenth of a core; in 10 ms slices the thread stays well under one percent.
class Pacer {
 public:
  static constexpr std::uint64_t kQuantumNs = 10'000'000;
  Pacer(std::uint64_t quantum_ns, std::function<void(std::uint64_t)> sleep)
      : quantum_ns_(quantum_ns), sleep_(std::move(sleep)) {}
  void operator()(std::uint64_t ns);

 private:
  std::uint64_t quantum_ns_;
  std::function<void(std::uint64_t)> sleep_;
  std::uint64_t owed_ns_ = 0;
};

enum class Ended { CycleLimit, Stopped, WriteFailed };

// The reciting loop, run by the thread with the discarding output and a real sleep.
Ended recite(const ChantorOptions& options, const StopReceiver& stop, CycleCount& count,
             Output& out, const std::function<void(std::uint64_t)>& sleep_ns);

// The length of the UTF-8 sequence at the start of text (a stray byte counts as one).
std::size_t character_length(std::string_view text);

}  // namespace detail

class Chantor {
 public:
  // No thread, no sending end and a new count at 0.
  explicit Chantor(ChantorOptions options);
  Chantor(Chantor&&) noexcept = default;
  Chantor& operator=(Chantor&&) noexcept = default;

  // Stops a recitation started before, then starts a new thread on a copy of the options.
  tl::expected<void, Error> start();
  // Sends the stop message if a thread may be running; never waits for it.
  tl::expected<void, Error> stop();

  const ChantorOptions& options() const noexcept { return options_; }
  bool running() const noexcept { return stop_sender_.has_value(); }
  // The count handle; every running thread holds one copy of it as well.
  std::shared_ptr<const CycleCount> cycle_count() const noexcept { return cycle_count_; }

 private:
  ChantorOptions options_;
  std::optional<detail::StopSender> stop_sender_;
  std::shared_ptr<CycleCount> cycle_count_;
};

}  // namespace chantor
