// The service worker: keeps the page's files so that a visit works with the network gone.
//
// The page asks for its own files by version (`page.js?v=VERSION`, its modules through the
// page's import map, the version being a digest of all the files, stamped by the build), so a
// file asked for by the version this worker keeps comes from its cache, and a file of any other
// version from the network. The page itself, its manifest and icons come from the network
// first, asked for with `no-cache` so that the browser's HTTP cache (which holds a file with
// only a Last-Modified date as fresh for a while) never hands back an old one; the cache
// answers when the network cannot. A new version's worker takes over at once and tells the
// open pages, which offer to reload.
'use strict';

const kVersion = '@KIEMURA_WEB_VERSION@';
const kCache = 'kiemura-' + kVersion;
const kPage = './';
const kVersioned = [@KIEMURA_WEB_VERSIONED@];
const kOthers = [@KIEMURA_WEB_FILES@];

// A versioned file as the page just loaded it may still be in the HTTP cache, and under its
// versioned name it cannot be an old one: it is taken from there if it is, so the first visit
// downloads it once. The others are asked for afresh.
async function keep(cache, file) {
  const versioned = kVersioned.includes(file);
  const url = versioned ? file + '?v=' + kVersion : file;
  const response = await fetch(url, {cache: versioned ? 'force-cache' : 'no-cache'});
  if (!response.ok) throw new Error(`${file}: HTTP ${response.status}`);
  await cache.put(file, response);
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
      .then((cache) => Promise.all([kPage, ...kVersioned, ...kOthers].map((file) => keep(cache, file))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('kiemura-') && name !== kCache)
          .map((name) => caches.delete(name))))
      .then(() => self.clients.claim())
      .then(() => self.clients.matchAll({type: 'window'}))
      .then((pages) => {
        for (const page of pages) page.postMessage({kiemuraVersion: kVersion});
      }));
});

function fromCache(request) {
  const key = request.mode === 'navigate' ? kPage : request;
  return caches.open(kCache).then((cache) => cache.match(key, {ignoreSearch: true}));
}

function fromNetwork(request, event) {
  return fetch(request, {cache: 'no-cache'}).then((response) => {
    if (response.ok && !new URL(request.url).searchParams.has('v')) {
      const copy = response.clone();
      event.waitUntil(caches.open(kCache).then((cache) => cache.put(request, copy)));
    }
    return response;
  });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const offline = () => fromCache(request)
      .then((cached) => cached || Promise.reject(new Error('offline: ' + request.url)));
  if (url.searchParams.get('v') === kVersion) {
    event.respondWith(fromCache(request).then((cached) => cached || fromNetwork(request, event)));
  } else {
    event.respondWith(fromNetwork(request, event).catch(offline));
  }
});
