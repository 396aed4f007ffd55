// Writes a process keeps back for a moment, so that a run of them costs one write to the disk
// (the registry's open transaction, advapi32/regstore.h), are published: made visible to every
// other process of the machine. That happens at the latest 10 ms after the first of them, and at
// once wherever another process may act on what this one did: a process started, a mutex
// released, the exit. Stand-in code that guards registry writes with a lock of its own (a lock
// file) publishes before it lets go of the lock. Each kind of kept-back write registers one
// publisher; PublishWrites runs them all.
#pragma once

namespace platform {

using Publisher = void (*)();

// Registers a publisher (at most a handful; the same one twice counts once).
void AddPublisher(Publisher publisher);

// Runs every registered publisher. Never call it while holding a lock a publisher takes.
void PublishWrites();

}  // namespace platform
