#pragma once
// Waiting on the GUI thread for something another thread brings about, with
// events handled meanwhile and without spinning a core.

#include <functional>

// Runs the event loop until done() holds, checking it every pollMs, for at
// most timeoutMs. Returns done() as last seen.
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 10);
