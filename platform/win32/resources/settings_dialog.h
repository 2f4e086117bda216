// The screensaver's settings dialog: its resource and control ids, shared by
// settings_dialog.rc and settings_dialog.cpp (plain defines, for windres).
#define LUMIVEX_SETTINGS_DIALOG 100
#define LUMIVEX_FRAME_RATE 101
#define LUMIVEX_FRAME_RATE_TEXT 102
#define LUMIVEX_SHOW_FRAME_RATE 103
#define LUMIVEX_VERSION_TEXT 104
