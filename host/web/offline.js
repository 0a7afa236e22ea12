// SPDX-License-Identifier: MIT
// The page as an installable app: registers the service worker (sw.js), which keeps
// everything the show needs. vz.offline tells how far it got: 'unsupported' (no service
// workers, or not a secure origin: https or this machine), 'keeping', 'ready' (the next visit
// plays with no network) or 'failed'.
'use strict';

(() => {
  const note = document.getElementById('offline');
  const say = (state, text) => {
    vz.offline = state;
    if (note) note.textContent = text;
    report('offline ' + state);
  };
  if (!('serviceWorker' in navigator) || !window.isSecureContext) {
    say('unsupported', '');
    return;
  }
  say('keeping', '');
  navigator.serviceWorker.register('sw.js')
    .then(() => navigator.serviceWorker.ready)
    .then(() => say('ready', 'Plays offline.'))
    .catch(e => {
      console.log('vzdemo: the page cannot be kept for offline use: ' + e);
      say('failed', '');
    });
})();
