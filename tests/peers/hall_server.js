// The desktop game hall as the client meets it: a WebSocket server at /websocket/<openid> on
// 127.0.0.1 that records every message it gets, byte for byte, and an HTTP receiver of
// analytics batches that records every upload. Prints "PORT n" (the hall) and then "HTTP m"
// (the receiver) once both listen.
//   node hall_server.js --record FILE [--port N] [--fail-first K]
// FILE gets one JSON object per line, in arrival order:
//   {"kind":"open","path":"/websocket/ABC"}   a client connected
//   {"kind":"text","path":...,"data":"..."}   a text message (binary ones: "kind":"binary", hex)
//   {"kind":"close","path":...,"code":1000}    a client went away
//   {"kind":"http","status":500,"url":"/up","type":"application/json","body":"..."}
// The first K uploads are answered 500 (the receiver's trouble), the others 200.
'use strict';
const fs = require('fs');
const http = require('http');
const { WebSocketServer } = require('ws');

const args = process.argv.slice(2);
function option(name, fallback) {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
}
const recordFile = option('--record', null);
if (!recordFile) {
  process.stderr.write('hall_server.js: --record FILE is required\n');
  process.exit(2);
}
const wantedPort = Number(option('--port', '0'));
let failFirst = Number(option('--fail-first', '0'));

// Synchronous, so that a line is in the file before the peer does anything else.
function record(entry) {
  fs.appendFileSync(recordFile, JSON.stringify(entry) + '\n');
}
fs.writeFileSync(recordFile, '');

const wss = new WebSocketServer({ host: '127.0.0.1', port: wantedPort, perMessageDeflate: false });
wss.on('connection', (socket, req) => {
  const path = req.url;
  if (!path.startsWith('/websocket/')) {
    record({ kind: 'refused', path });
    socket.close(4004, 'no such hall path');
    return;
  }
  record({ kind: 'open', path });
  socket.on('message', (data, isBinary) => {
    if (isBinary) record({ kind: 'binary', path, data: Buffer.from(data).toString('hex') });
    else record({ kind: 'text', path, data: data.toString('utf8') });
  });
  socket.on('close', (code) => record({ kind: 'close', path, code }));
  socket.on('error', () => {});
});

const receiver = http.createServer((req, res) => {
  const parts = [];
  req.on('data', (d) => parts.push(d));
  req.on('end', () => {
    const status = failFirst > 0 ? 500 : 200;
    if (failFirst > 0) failFirst -= 1;
    record({
      kind: 'http',
      status,
      method: req.method,
      url: req.url,
      type: req.headers['content-type'] || '',
      body: Buffer.concat(parts).toString('utf8'),
    });
    res.writeHead(status, { 'Content-Type': 'text/plain' });
    res.end(status === 200 ? 'ok' : 'receiver trouble');
  });
});

wss.on('listening', () => {
  process.stdout.write(`PORT ${wss.address().port}\n`);
  receiver.listen(0, '127.0.0.1', () => process.stdout.write(`HTTP ${receiver.address().port}\n`));
});
wss.on('error', (e) => {
  process.stderr.write(`hall_server.js: ${e.message}\n`);
  process.exit(1);
});
process.on('SIGTERM', () => process.exit(0));
