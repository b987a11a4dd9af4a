// The views of regular files read ahead by a thread (read_ahead.cpp).
#pragma once

// The handle is closed: its thread, if it has one, ends first.
void read_ahead_forget(int handle);
