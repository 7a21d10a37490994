#pragma once

#include <initializer_list>

// Options that do their work and leave need no screen: without one (over SSH, in a script)
// they run on the offscreen platform instead of failing to find a display. Called before
// the application object is made.
void UseNoScreenFor(int argc, char* argv[], std::initializer_list<const char*> options);
