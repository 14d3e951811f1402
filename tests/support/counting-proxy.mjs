// A loopback proxy in front of a backend that records every request it passes on (method,
// path with query, arrival time, body), so tests can count what the backend received.
import http from 'node:http';

// startCountingProxy(targetUrl) -> { url, requests, clear, close }
export async function startCountingProxy(targetUrl) {
  const target = new URL(targetUrl);
  const requests = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      requests.push({ method: req.method, path: req.url, at: Date.now(), body: body.toString('utf8') });
      const headers = { ...req.headers, host: target.host };
      const upstream = http.request(
        { hostname: target.hostname, port: target.port, method: req.method, path: req.url, headers },
        (answer) => {
          res.writeHead(answer.statusCode, answer.headers);
          answer.pipe(res);
        },
      );
      upstream.on('error', () => { if (!res.headersSent) res.writeHead(502); res.end(); });
      upstream.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    // Requests other than CORS preflights whose path starts with `prefix`.
    sent(prefix) { return requests.filter((r) => r.method !== 'OPTIONS' && r.path.startsWith(prefix)); },
    clear() { requests.length = 0; },
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve()); }),
  };
}
