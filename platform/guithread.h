#pragma once

#include <functional>

// Runs fn on the GUI thread and waits for it to return. Called on the GUI
// thread itself, or in a process without a QCoreApplication (the headless
// tools), fn runs at once on the calling thread.
void runOnGuiThreadAndWait(const std::function<void()> &fn);

// True on the thread of the QCoreApplication, or when there is none.
bool isGuiThread();

// Call before the QCoreApplication: every Qt thread then waits for events
// with Qt's own dispatcher rather than GLib's. A thread that starts makes
// its dispatcher first, and GLib's takes dozens of small allocations; a
// thread that starts where a scan thread freed hundreds of thousands of
// records (its allocator arena, handed on when it ends) pays for each one
// while the allocator sorts what was freed. Qt's painting starts helper
// threads and waits for them, so the GUI thread stalled with them, for up
// to 200 ms on a large backup. A dispatcher the user chose is kept.
void preferPlainEventDispatcher();
