// The packet coding as the program's wire protocol fixes it, for tests that talk to the far end
// directly: CRC-16 with polynomial 0x00AF, and the escape/run-length body.
export function crc16(bytes, crc = 0) {
  for (const b of bytes) {
    crc ^= b << 8;
    for (let i = 0; i < 8; ++i) crc = crc & 0x8000 ? ((crc << 1) ^ 0xaf) & 0xffff : (crc << 1) & 0xffff;
  }
  return crc;
}

export function encodeTrack(track) {
  const body = [];
  for (let pos = 0; pos < track.length; ) {
    const c = track[pos];
    let run = 1;
    while (pos + run < track.length && run < 255 && track[pos + run] === c) ++run;
    if (run >= 4) body.push(27, 0, run, c);
    else for (let i = 0; i < run; ++i) c === 27 ? body.push(27, 1) : body.push(c);
    pos += run;
  }
  return Buffer.from([body.length & 0xff, body.length >> 8, ...body]);
}

// The track a packet expands to and where the packet ends, or null when it is not well formed.
export function decodePacket(bytes) {
  if (bytes.length < 2) return null;
  const end = 2 + bytes[0] + 256 * bytes[1];
  const track = [];
  let i = 2;
  while (i < end) {
    const b = bytes[i++];
    if (b !== 27) {
      track.push(b);
      continue;
    }
    const c = bytes[i++];
    if (c === 1) track.push(27);
    else if (c === 0) {
      const n = bytes[i++];
      const v = bytes[i++];
      for (let k = 0; k < n; ++k) track.push(v);
    } else return null;
  }
  if (i > bytes.length) return null;
  return { track: Buffer.from(track), end: i };
}
