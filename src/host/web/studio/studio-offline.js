// The studio offline: a service worker that keeps the site's files. Online, every file comes
// from the server (and is kept); offline, from what was kept, so the studio opens without the
// network once it has been loaded.
const CACHE = 'showplayer-studio';
const FILES = ['studio.html', 'studio.js', 'studio-files.js', 'player.js', 'showplayer.js', 'showplayer.wasm',
  'example-demo.zip', 'example-tiles.zip', 'example-slides.zip', 'example-straight.zip'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (e) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw e;
    }
  })());
});
