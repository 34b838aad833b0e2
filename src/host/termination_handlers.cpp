/*
 * Keeps handlers as a stack that is emptied from its newest end, at most once.
 */
#include "host/termination_handlers.h"

#include <algorithm>
#include <utility>

namespace micropinch {

TerminationHandlers::Id TerminationHandlers::Install(Handler handler) {
  Id id = nextId_++;
  chain_.push_back(Entry{id, std::move(handler)});
  return id;
}

void TerminationHandlers::Remove(Id id) {
  std::erase_if(chain_, [id](const Entry& e) { return e.id == id; });
}

bool TerminationHandlers::Installed(Id id) const {
  return std::any_of(chain_.begin(), chain_.end(), [id](const Entry& e) { return e.id == id; });
}

void TerminationHandlers::RunAll() {
  if (ran_) return;
  // Set before the loop so that a handler calling RunAll again returns at once.
  ran_ = true;
  while (!chain_.empty()) {
    // Taken off the chain before the call, since the handler may itself change the vector.
    Entry top = std::move(chain_.back());
    chain_.pop_back();
    if (top.handler) top.handler();
  }
}

}  // namespace micropinch
