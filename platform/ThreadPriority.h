// Priority of the calling thread. Priorities run from kPriorityIdle to
// kPriorityTimeCritical with kPriorityNormal at 0; below normal they become
// nice values of the thread, above normal they are recorded only (raising
// needs privileges a user's process does not have).
#pragma once

namespace plat {

constexpr int kPriorityIdle = -15;
constexpr int kPriorityLowest = -2;
constexpr int kPriorityBelowNormal = -1;
constexpr int kPriorityNormal = 0;
constexpr int kPriorityAboveNormal = 1;
constexpr int kPriorityHighest = 2;
constexpr int kPriorityTimeCritical = 15;

// Records the priority and applies it as far as allowed; false when the
// system refused the nice value (the priority is still recorded).
bool SetCurrentThreadPriority(int priority);
// The priority last set on this thread (kPriorityNormal before any).
int CurrentThreadPriority();

}  // namespace plat
