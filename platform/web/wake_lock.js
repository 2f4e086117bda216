// Keeps the screen from dimming while the animation runs: a screen wake lock
// (navigator.wakeLock), asked for when a run starts and whenever the page
// shows again (the browser lets the lock go when it is hidden), let go when
// the run ends. Where the browser has none, or says no, nothing else changes.
'use strict';

// wanted() says whether the lock is wanted now (a run is going on);
// report(state) is told 'held', 'released', 'refused' (the browser said no)
// or 'unavailable' (it has no wake lock). Returns { hold, release }.
function screenWakeLock(wanted, report) {
  let sentinel = null;  // the lock while it is held
  let asking = false;

  async function hold() {
    if (!('wakeLock' in navigator)) {
      report('unavailable');
      return;
    }
    if (sentinel !== null || asking || !wanted() || document.visibilityState !== 'visible') return;
    asking = true;
    let lock;
    try {
      lock = await navigator.wakeLock.request('screen');
    } catch {
      report('refused');  // a battery saver, a policy: the animation runs on without it
      return;
    } finally {
      asking = false;
    }
    if (!wanted()) {  // the run ended while the lock was asked for
      lock.release();
      return;
    }
    sentinel = lock;
    report('held');
    lock.addEventListener('release', () => {
      if (sentinel !== lock) return;
      sentinel = null;
      report('released');
    });
  }

  function release() {
    if (sentinel === null) return;
    const lock = sentinel;
    sentinel = null;
    report('released');
    lock.release();
  }

  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') hold();
  });
  return { hold, release };
}
