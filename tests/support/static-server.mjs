// A small static file server on loopback for tests: mounts map a URL prefix to a folder.
// `routes` may answer a path before the mounts (stand-in services, counters).
import http from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
};

export function contentTypeFor(file) {
  return TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
}

// startStaticServer({ mounts: { '/': dir, '/vendor/': dir2 }, routes: (req, res) => handled? })
// resolves to { url, port, requests, close }; `requests` lists every request path seen.
export async function startStaticServer({ mounts = {}, routes = null, port = 0 } = {}) {
  const requests = [];
  const prefixes = Object.keys(mounts).sort((a, b) => b.length - a.length);
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname + url.search);
    res.setHeader('Access-Control-Allow-Origin', '*');
    if (routes && (await routes(req, res, url))) return;
    const prefix = prefixes.find((p) => url.pathname.startsWith(p));
    if (!prefix) { res.writeHead(404).end('not found'); return; }
    const root = path.resolve(mounts[prefix]);
    const file = path.resolve(root, '.' + decodeURIComponent(url.pathname.slice(prefix.length - 1)));
    if (file !== root && !file.startsWith(root + path.sep)) { res.writeHead(404).end('not found'); return; }
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file');
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': contentTypeFor(file) }).end(body);
    } catch {
      res.writeHead(404).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const actual = server.address().port;
  return {
    url: `http://127.0.0.1:${actual}`,
    port: actual,
    requests,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve()); }),
  };
}
