#pragma once

// Sets the process-wide GUI theme as the file manager screen does when it is made: the stored
// "gui_theme" when it is not 0, else the default theme. Thread: main, before the file manager's
// screens are built.
void setFileManagerGUITheme();
