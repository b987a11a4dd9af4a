// The BIOS video services and the equipment word, on a terminal.
#pragma once

// Makes up the equipment word from TERM, and tells from it whether the
// terminal takes escape sequences, once at start-up.
void video_start();
