#pragma once

// Lets pending user-interface events run, so a Cancel click or Esc is seen by a loop
// that waits on the clock.
void DoEvents();
