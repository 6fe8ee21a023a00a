#pragma once

// How the items on the library's clipboard were taken: copied, or cut (a paste then removes each
// source once its copy is complete, and the clipboard holds the copies, as copied items).
inline constexpr int kClipboardCopy = 0;
inline constexpr int kClipboardCut = 1;
