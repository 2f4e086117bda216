# After installing or removing: where Fedora's XScreenSaver builds its list
# of hacks from hacks.conf.d, rebuild it; elsewhere, nothing.
if command -v update-xscreensaver-hacks >/dev/null 2>&1; then
  update-xscreensaver-hacks || :
fi
