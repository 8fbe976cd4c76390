// Peer checks for KTX 2.0 files through ktx-parse.
//   node ktx2peer.mjs info <file>...        per file: header fields, level index,
//                                           descriptor fields, key/value data
//   node ktx2peer.mjs rewrite <in> <out> [drop=<key>] [add=<key>:<text>] [flags=<n>] [scheme=<n>]
//                                           re-serialises <in> with ktx-parse's own
//                                           layout, optionally changing the keys, the
//                                           descriptor's flags or the supercompression
//                                           scheme named in the header (data unchanged)
import { readFileSync, writeFileSync } from "node:fs";
import { read, write } from "ktx-parse";

// Plain lines, one fact each, so that C++ tests can read them without a parser.
function info(path) {
  const bytes = new Uint8Array(readFileSync(path));
  const c = read(bytes);
  const lines = [`file ${path}`];
  for (const key of ["vkFormat", "typeSize", "pixelWidth", "pixelHeight", "pixelDepth", "layerCount",
    "faceCount", "levelCount", "supercompressionScheme"]) lines.push(`${key} ${c[key]}`);
  c.levels.forEach((l, i) => {
    lines.push(`level ${i} ${l.levelData.byteOffset - bytes.byteOffset} ${l.levelData.byteLength} ${l.uncompressedByteLength}`);
  });
  const d = c.dataFormatDescriptor[0];
  lines.push(["dfd", d.vendorId, d.descriptorType, d.versionNumber, d.colorModel, d.colorPrimaries,
    d.transferFunction, d.flags, ...d.texelBlockDimension, ...d.bytesPlane].join(" "));
  for (const s of d.samples) {
    lines.push(["sample", s.bitOffset, s.bitLength, s.channelType, ...s.samplePosition, s.sampleLower >>> 0,
      s.sampleUpper >>> 0].join(" "));
  }
  for (const [k, v] of Object.entries(c.keyValue)) {
    lines.push(`kv ${k} ${typeof v === "string" ? v : Array.from(v).join(",")}`);
  }
  lines.push("end");
  return lines.join("\n");
}

const [mode, ...args] = process.argv.slice(2);
if (mode === "info") {
  for (const path of args) console.log(info(path));
} else if (mode === "rewrite") {
  const [input, output, ...edits] = args;
  const c = read(new Uint8Array(readFileSync(input)));
  let keepWriter = false;
  for (const edit of edits) {
    if (edit.startsWith("drop=")) {
      delete c.keyValue[edit.slice(5)];
      keepWriter = true;
    } else if (edit.startsWith("add=")) {
      const [key, text] = edit.slice(4).split(":");
      c.keyValue[key] = text;
    } else if (edit.startsWith("flags=")) {
      c.dataFormatDescriptor[0].flags = Number(edit.slice(6));
    } else if (edit.startsWith("scheme=")) {
      c.supercompressionScheme = Number(edit.slice(7));
    }
  }
  writeFileSync(output, write(c, { keepWriter }));
} else {
  console.error("usage: ktx2peer.mjs info <file>... | rewrite <in> <out> [drop=<key>] [add=<key>:<text>] [flags=<n>] [scheme=<n>]");
  process.exit(2);
}
