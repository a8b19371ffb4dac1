// Key and mouse-button state of the process, readable from any thread.
//
// Each virtual key has two bits: "down" and "pressed since the last query".
// Input (headless injection or a back end) sets them; GetAsyncKeyState
// answers bit 15 while the key is down and bit 0 when it was pressed since
// the previous GetAsyncKeyState of that key anywhere in the process, and
// takes the press away. The mouse buttons are the keys kVkLButton,
// kVkRButton and kVkMButton.
#pragma once

#include <cstdint>

namespace plat {

int16_t GetAsyncKeyState(int32_t vk);
// Bit 15 while down; does not take the press away. Codes outside 0..255
// answer 0. While input the thread has not yet taken waits in its queue,
// the modifiers and mouse buttons answer as they were when the input last
// taken was made (so Control read for a key already taken is the Control of
// that key, even when its release has come in meanwhile); other keys, and
// all keys once no input waits, answer as they are now. That view is the
// calling thread's: each thread takes the input of its own queue.
int16_t GetKeyState(int32_t vk);

// Records a key going down or up. A down also records a press. The
// left/right forms of Shift, Control and Alt also set the common key.
void SetKeyDown(int32_t vk, bool down);
// Every key up, no press pending (tests start from here).
void ResetKeyStates();

// The modifiers' and mouse buttons' state now, as one word.
uint32_t SnapshotModifierKeys();
// The queue took an input message made with the given snapshot, with more
// input still waiting (more = true), or it took the last one or found none
// (more = false: GetKeyState answers the state now again).
void TookInputWithKeys(uint32_t snapshot, bool more);
// What input injection sets: the state now, leaving what GetKeyState
// answers for input already queued as it is.
void SetKeyDownAsInput(int32_t vk, bool down);
bool IsKeyDownNow(int32_t vk);
// The mouse-key flags (kMk*) of the current state.
uint32_t CurrentMouseKeyFlags();

}  // namespace plat
