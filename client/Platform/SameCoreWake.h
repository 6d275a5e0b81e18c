#pragma once

#include <atomic>

// Waking a thread that sleeps on another core takes an interrupt between processors, which on
// a virtual machine costs the waker about 0.1 ms; a thread woken on the waker's own core starts
// within microseconds. SameCoreWake keeps one thread, the sleeper, on the core of the thread
// that last handed it work, so the wake-up stays on that core. Only the sleeper is placed: the
// wakers run wherever the system puts them, and the sleeper moves along when they move.
//
// The sleeper calls adoptCurrentThread() once, when it starts; a waker calls beforeWaking()
// right before it hands work over (from any thread). Where threads cannot be placed, both do
// nothing.
class SameCoreWake
{
public:
    void adoptCurrentThread();
    void beforeWaking();

private:
    std::atomic<int> m_sleeper{0}; // the sleeper's thread id; 0 before it started
    std::atomic<int> m_core{-1};   // the core it was placed on last
};
