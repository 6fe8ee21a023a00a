#pragma once

// Lets every scroll view of the application take a touch over for scrolling from an item view
// that is not being dragged, and never from one that is, so a dragged item stays under the
// finger. Other views keep the scroll views' usual rule (controls keep their touches): taking
// touches from every view would rob the buttons and switches inside scroll views of theirs.
// Thread: main; process-wide, installed once by whoever shows item views.
void installItemTouchPolicy();
