// WebSocket peer for the engine's client tests: echoes every message with its kind,
// and obeys "cmd:" text messages. Prints "PORT n" once listening on 127.0.0.1.
//   node ws_server.js [--tls CERT KEY]
//   node ws_server.js --tcp-echo     a plain TCP echo instead, the baseline of the benchmark
//   node ws_server.js --http-echo    an HTTP server answering every request with its body
//     and, in X-Method / X-Transfer-Encoding / X-Content-Length, how it arrived;
//     /redirect307 first answers 307 to /echo, so the body must be sent again
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const net = require('net');
const { WebSocketServer } = require('ws');

const args = process.argv.slice(2);
const tls = args[0] === '--tls' ? { cert: fs.readFileSync(args[1]), key: fs.readFileSync(args[2]) } : null;
// An echo peer has no use for checking text it only sends back; skipping it keeps the
// peer from being what a benchmark measures.
const options = { maxPayload: 256 * 1024 * 1024, perMessageDeflate: false, skipUTF8Validation: true };
const CMD = Buffer.from('cmd:');

let wss;
function announce(port) {
  process.stdout.write(`PORT ${port}\n`);
}
if (args[0] === '--tcp-echo') {
  const server = net.createServer((socket) => {
    socket.setNoDelay(true);
    socket.on('error', () => {});
    socket.pipe(socket);
  });
  server.listen(0, '127.0.0.1', () => announce(server.address().port));
} else if (args[0] === '--http-echo') {
  const server = http.createServer((req, res) => {
    if (req.url === '/redirect307') {
      req.resume();
      res.writeHead(307, { Location: '/echo' });
      return res.end();
    }
    const parts = [];
    req.on('data', (d) => parts.push(d));
    req.on('end', () => {
      res.writeHead(200, {
        'X-Method': req.method,
        'X-Transfer-Encoding': req.headers['transfer-encoding'] || 'none',
        'X-Content-Length': req.headers['content-length'] || 'none',
      });
      res.end(Buffer.concat(parts));
    });
  });
  server.listen(0, '127.0.0.1', () => announce(server.address().port));
} else if (tls) {
  const server = https.createServer(tls);
  wss = new WebSocketServer({ server, ...options });
  server.listen(0, '127.0.0.1', () => announce(server.address().port));
} else {
  wss = new WebSocketServer({ host: '127.0.0.1', port: 0, ...options });
  wss.on('listening', () => announce(wss.address().port));
}

function command(ws, text, req) {
  const [name, ...rest] = text.split(' ');
  switch (name) {
    case 'close':  // cmd:close CODE REASON...
      ws.close(Number(rest[0]), rest.slice(1).join(' '));
      break;
    case 'burst': {  // cmd:burst N: N numbered text messages
      const n = Number(rest[0]);
      for (let i = 0; i < n; i++) ws.send(String(i));
      break;
    }
    case 'binary': {  // cmd:binary N: one binary message of N bytes 0,1,2...
      const b = Buffer.alloc(Number(rest[0]));
      for (let i = 0; i < b.length; i++) b[i] = i & 255;
      ws.send(b, { binary: true });
      break;
    }
    case 'stream': {  // cmd:stream: numbered messages until the connection ends
      let i = 0;
      const timer = setInterval(() => {
        if (ws.readyState !== ws.OPEN) return clearInterval(timer);
        ws.send(`tick ${i++}`);
      }, 1);
      break;
    }
    case 'request':  // cmd:request: what the handshake looked like
      ws.send(JSON.stringify({ url: req.url, host: req.headers.host, agent: req.headers['user-agent'] }));
      break;
    default:
      ws.send(`unknown command ${name}`);
  }
}

if (wss) wss.on('connection', (ws, req) => {
  ws.on('message', (data, isBinary) => {
    if (!isBinary && data.length < 256 && data.subarray(0, 4).equals(CMD)) {
      return command(ws, data.toString().slice(4), req);
    }
    ws.send(data, { binary: isBinary });
  });
  ws.on('error', () => {});
});

// Bounded: a peer left behind by a crashed test goes away on its own.
setTimeout(() => process.exit(0), 10 * 60 * 1000).unref();
process.on('SIGTERM', () => process.exit(0));
