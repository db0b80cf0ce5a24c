#include "ui/signal.hpp"

#include <algorithm>

namespace ui::detail {
namespace {

struct Scheduler {
  Observer* current = nullptr;
  int depth = 0;
  bool settling = false;
  std::vector<Settleable*> memos;     // in the order they went stale
  std::vector<Settleable*> runtimes;  // with dirty components
  std::vector<Settleable*> settled;   // runtimes that rendered in this settling
};

Scheduler& scheduler() {
  static Scheduler s;
  return s;
}

template <class T>
void erase_one(std::vector<T*>& v, T* p) {
  const auto it = std::find(v.begin(), v.end(), p);
  if (it != v.end()) v.erase(it);
}

void settle_all() noexcept {
  Scheduler& s = scheduler();
  s.settling = true;
  // Memos first, so that the renders read settled values; a render may make more memos
  // stale or more components dirty, hence the loop.
  while (true) {
    if (!s.memos.empty()) {
      Settleable* memo = s.memos.front();
      s.memos.erase(s.memos.begin());
      memo->settle();
      continue;
    }
    if (!s.runtimes.empty()) {
      Settleable* runtime = s.runtimes.front();
      s.runtimes.erase(s.runtimes.begin());
      if (std::find(s.settled.begin(), s.settled.end(), runtime) == s.settled.end()) {
        s.settled.push_back(runtime);
      }
      runtime->settle();
      continue;
    }
    break;
  }
  auto settled = std::move(s.settled);
  s.settled.clear();
  for (Settleable* runtime : settled) runtime->after_settle();
  s.settling = false;
}

}  // namespace

Source::~Source() {
  for (Observer* o : observers_) erase_one(o->sources_, this);
}

void Source::track() {
  Observer* o = scheduler().current;
  if (o == nullptr) return;
  // A reader usually reads a source several times in a row; check the newest link first.
  if (!o->sources_.empty() && o->sources_.back() == this) return;
  if (std::find(o->sources_.begin(), o->sources_.end(), this) != o->sources_.end()) return;
  o->sources_.push_back(this);
  observers_.push_back(o);
}

void Source::notify() {
  // on_change only marks and queues, so the list does not change under the loop.
  for (Observer* o : observers_) o->on_change();
}

Observer::~Observer() { unsubscribe_all(); }

void Observer::unsubscribe_all() {
  for (Source* s : sources_) erase_one(s->observers_, static_cast<Observer*>(this));
  sources_.clear();
}

Tracking::Tracking(Observer* observer) : saved_(scheduler().current) {
  scheduler().current = observer;
}
Tracking::~Tracking() { scheduler().current = saved_; }

void begin_batch() { ++scheduler().depth; }

void end_batch() noexcept {
  Scheduler& s = scheduler();
  if (--s.depth > 0 || s.settling) return;
  // Settling runs with a batch open so that writes made by renders are gathered too.
  ++s.depth;
  settle_all();
  --s.depth;
}

void enqueue_memo(Settleable* memo) { scheduler().memos.push_back(memo); }
void dequeue_memo(Settleable* memo) { erase_one(scheduler().memos, memo); }

void enqueue_runtime(Settleable* runtime) {
  auto& r = scheduler().runtimes;
  if (std::find(r.begin(), r.end(), runtime) == r.end()) r.push_back(runtime);
}
void dequeue_runtime(Settleable* runtime) {
  erase_one(scheduler().runtimes, runtime);
  erase_one(scheduler().settled, runtime);
}

}  // namespace ui::detail
