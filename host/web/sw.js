// SPDX-License-Identifier: MIT
// The page's service worker: it keeps the page, the script, the wasm, the packed kit and the
// icons, so that after one visit the show plays with no network, and the browser can install
// the page as an app. Online, every file still comes from the server (and the copy kept is
// brought up to date); only when the server cannot be reached does the kept copy answer.
// Static files only: any web server will do.
'use strict';

const CACHE = 'vzdemo-@PROJECT_VERSION@';
const FILES = [
  './', 'index.html', 'page.js', 'page.css', 'offline.js', 'manifest.webmanifest',
  'vzdemo.js', 'vzdemo.wasm', 'vzdemo.data',
  'icons/vzdemo.svg', 'icons/vzdemo-48.png', 'icons/vzdemo-64.png', 'icons/vzdemo-128.png',
  'icons/vzdemo-256.png', 'LICENSE.txt', 'CC0-1.0.txt',
];

// The address a response is kept under: without its query (?ideal, ?refresh=R...).
const key = url => {
  const u = new URL(url);
  u.search = '';
  u.hash = '';
  return u.href;
};

self.addEventListener('install', event => {
  event.waitUntil(caches.open(CACHE)
    .then(cache => cache.addAll(FILES.map(f => new Request(f, {cache: 'reload'}))))
    .then(() => self.skipWaiting()));
});

// Another version's copy goes; the open page is taken over at once.
self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(n => n.startsWith('vzdemo-') && n !== CACHE)
      .map(n => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then(response => {
    if (response.ok && response.type === 'basic') {
      const copy = response.clone();
      event.waitUntil(caches.open(CACHE).then(cache => cache.put(key(request.url), copy)));
    }
    return response;
  }, () => caches.open(CACHE).then(cache => cache.match(key(request.url)))
    .then(kept => kept || Response.error())));
});
