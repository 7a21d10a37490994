#pragma once

// Lets pending user-interface events run, so a Cancel click or Esc is seen by a loop
// that waits on the clock.
void DoEvents();

// Waits about ms milliseconds while events keep running (at least every 20 ms), so the
// window paints and Cancel is seen during the pause.
void Pause(int ms);
