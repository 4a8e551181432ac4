// What the browser tests and the budget share: a static server for the page's folder, and the
// way headless Chromium is started here.
import {readFileSync, statSync} from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import process from 'node:process';

import puppeteer from 'puppeteer-core';

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// Serves the folder `root` on a free port of 127.0.0.1; resolves to the listening server.
// `caching` is how it answers, as hosts do:
// - 'no-cache' (the default): Cache-Control: no-cache, the browser asks again each time;
// - 'dates': only a Last-Modified date (the file's), and 304 to a matching If-Modified-Since,
//   which lets the browser keep a file for a while without asking;
// - 'no-store': Cache-Control: no-store, the browser keeps nothing.
// `server.root` may be changed while it runs (a new build deployed); `server.downloads` counts
// the full answers (status 200) by path.
export function serve(root, caching = 'no-cache') {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let file = path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, '');
    if (file.endsWith('/')) file += 'index.html';
    const where = path.join(server.root, file);
    let body;
    let modified;
    try {
      body = readFileSync(where);
      modified = new Date(Math.floor(statSync(where).mtimeMs / 1000) * 1000);
    } catch {
      response.writeHead(404);
      response.end();
      return;
    }
    const headers = {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream'};
    if (caching === 'dates') {
      headers['Last-Modified'] = modified.toUTCString();
      const since = request.headers['if-modified-since'];
      if (since && Date.parse(since) >= modified.getTime()) {
        response.writeHead(304, headers);
        response.end();
        return;
      }
    } else {
      headers['Cache-Control'] = caching;
    }
    server.downloads.set(url.pathname, (server.downloads.get(url.pathname) || 0) + 1);
    response.writeHead(200, headers);
    response.end(body);
  });
  server.root = root;
  server.downloads = new Map();
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// Debian's Chromium, headless, without the services that would reach the network; without
// its sandbox only where it cannot have one, as root.
export function launchChromium() {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-quic'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true, args});
}
