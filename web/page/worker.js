// The page's worker: runs the converter's module off the page's thread, so that a large file
// keeps the page alive while it converts. The page sends {id, kind, job} (kind: detect,
// convert or writeEdited, module_calls.js) and gets {id, done} or {id, error}, with the size
// of the module's memory, which the page gives back by starting a new worker after a large file.
'use strict';

importScripts('tabrel.js', 'module_calls.js');

const ready = createTabrel().then((module) => tabrelCalls(module));
ready.then(() => postMessage({ready: true}),
           (error) => postMessage({loadError: String(error)}));

self.onmessage = async ({data}) => {
  const {id, kind, job} = data;
  let calls;
  try {
    calls = await ready;
  } catch (error) {
    postMessage({id, error: String(error)});
    return;
  }
  try {
    const done = calls[kind](job);
    const transfer = [done.result, done.sheet && done.sheet.bytes, done.sheet && done.sheet.cells]
        .filter(Boolean).map((bytes) => bytes.buffer);
    postMessage({id, done, heapBytes: calls.heapBytes()}, transfer);
  } catch (error) {
    postMessage({id, error: String(error), heapBytes: calls.heapBytes()});
  }
};
