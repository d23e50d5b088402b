// The independent XXTEA peer of the file codec tests (xxtea-node). Reads one
// request per line on standard input and answers one line each:
//   enc KEY SIGN PLAIN OUTFILE  writes SIGN + encrypt(PLAIN, KEY) to OUTFILE, answers "ok"
//   dec KEY SIGN INFILE         answers decrypt(INFILE without its SIGN prefix, KEY), or "null"
//   b64 KEY PLAIN               answers encryptToString(PLAIN, KEY)
// KEY, SIGN and PLAIN are hex, "-" standing for no bytes.
'use strict';
const fs = require('fs');
const readline = require('readline');
const xxtea = require('xxtea-node');

const bytes = (hex) => (hex === '-' ? Buffer.alloc(0) : Buffer.from(hex, 'hex'));
const hex = (b) => (b.length === 0 ? '-' : Buffer.from(b).toString('hex'));

function answer(fields) {
  const [op, key, sign] = fields;
  if (op === 'enc') {
    fs.writeFileSync(fields[4], Buffer.concat([bytes(sign), Buffer.from(xxtea.encrypt(bytes(fields[3]), bytes(key)))]));
    return 'ok';
  }
  if (op === 'dec') {
    const data = fs.readFileSync(fields[3]);
    const s = bytes(sign);
    if (data.length < s.length || !data.subarray(0, s.length).equals(s)) return 'unsigned';
    const plain = xxtea.decrypt(data.subarray(s.length), bytes(key));
    return plain === null ? 'null' : hex(plain);
  }
  if (op === 'b64') return xxtea.encryptToString(bytes(fields[2]), bytes(key));
  throw new Error('unknown request: ' + op);
}

const out = [];
readline.createInterface({ input: process.stdin })
  .on('line', (line) => { if (line.trim() !== '') out.push(answer(line.trim().split(/\s+/))); })
  .on('close', () => process.stdout.write(out.join('\n') + '\n'));
