// The service worker: keeps the page's files so that a visit works with the network gone.
// The network comes first, so that a new version is seen as soon as it is served; the cache
// answers when the network cannot.
'use strict';

const kCache = 'kiemura-@KIEMURA_WEB_VERSION@';
const kFiles = [
  './', 'index.html', 'style.css', 'page.js', 'kiemura.js', 'kiemura.wasm',
  'manifest.webmanifest', 'icons/32.png', 'icons/48.png', 'icons/64.png', 'icons/128.png',
  'icons/256.png',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((name) => name !== kCache).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          caches.open(kCache).then((cache) => cache.put(request, copy));
        }
        return response;
      })
      .catch(() => caches.match(request, {ignoreSearch: true})
          .then((cached) => cached || Promise.reject(new Error('offline: ' + request.url)))));
});
