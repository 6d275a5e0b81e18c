#pragma once

#include "DiagFile.h"

// The bound on the app's end. Once armed, whatever holds the graceful end up (a thread blocked,
// stopped, waiting for a lock), the process ends `processorMs` after the request, counted in time
// in which its threads were not kept waiting for a processor: a starved machine slows the graceful
// end down without cutting it short, an end that is held does not delay it. However starved the
// machine, it ends `wallClockCapMs` after the request at the latest. It ends with status 1, a line
// on stderr and one in the day log, once the day log is written out (dayLogFlushMs at most).
// From the moment the deadline fires, the process takes no lock and allocates nothing: another
// thread may hold the allocator's lock for good.
namespace ExitDeadline {

// How long the end may take, given the processor.
inline constexpr int processorMs = 2500;
// How long the end may take, however starved the machine.
inline constexpr int wallClockCapMs = 20000;
// How long an end by the deadline (or by endNow) waits for the day log to be written out.
inline constexpr int dayLogFlushMs = 300;
// The longest an end takes after the request, the process's own teardown aside.
inline constexpr int endBoundMs = wallClockCapMs + dayLogFlushMs;

// Readies the deadline for this process (once; a suite that ends the app in-process leaves it
// off). Opens the day log.
void enable();
// Starts the countdown when enabled; later calls do nothing. Async-signal-safe, so a signal
// handler starts it even while the main thread cannot get to the graceful end.
void arm();
// Ends the process now with status 1: the day log written out (dayLogFlushMs at most), then
// `why` written after it. Async-signal-safe once enable() has run; without it, `why` alone.
[[noreturn]] void endNow(const DiagFile::PreparedLine &why);

} // namespace ExitDeadline
