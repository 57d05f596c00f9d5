// The page's worker: runs the converter's modules off the page's thread, so that a large file
// keeps the page alive while it converts. The page sends {id, kind, job} (kind: detect,
// convert or writeEdited, module_calls.js) and gets {id, done} or {id, error}, with the size
// of the modules' memory, which the page gives back by starting a new worker after a large
// file. A job with job.workbook runs in tabrel-xlsx, which is loaded only then (the worker
// says {loading} first, and {id, error, workbookMissing} when it cannot be loaded).
'use strict';

importScripts('tabrel.js', 'module_calls.js');

const loaded = [];  // the calls of each module loaded

function load(module) {
  const calls = tabrelCalls(module);
  loaded.push(calls);
  return calls;
}

const ready = createTabrel().then(load);
ready.then(() => postMessage({ready: true}),
           (error) => postMessage({loadError: String(error)}));

let workbook = null;  // tabrel-xlsx's calls, once asked for; asked for again after a failure
function workbookReady() {
  if (!workbook) {
    postMessage({loading: true});
    workbook = new Promise((resolve) => {
      importScripts('tabrel-xlsx.js');
      resolve(createTabrelXlsx());
    }).then(load);
    workbook.catch(() => {
      workbook = null;
    });
  }
  return workbook;
}

function heapBytes() {
  return loaded.reduce((sum, calls) => sum + calls.heapBytes(), 0);
}

self.onmessage = async ({data}) => {
  const {id, kind, job} = data;
  let calls;
  try {
    calls = await ready;
  } catch (error) {
    postMessage({id, error: String(error)});
    return;
  }
  if (job.workbook) {
    try {
      calls = await workbookReady();
    } catch (error) {
      postMessage({id, error: String(error), workbookMissing: true, heapBytes: heapBytes()});
      return;
    }
  }
  try {
    const done = calls[kind](job);
    // Each buffer once: the result and the sheet's bytes may be one.
    const transfer = [...new Set([done.result, done.sheet && done.sheet.bytes,
                                  done.sheet && done.sheet.cells]
        .filter(Boolean).map((bytes) => bytes.buffer))];
    postMessage({id, done, heapBytes: heapBytes()}, transfer);
  } catch (error) {
    postMessage({id, error: String(error), heapBytes: heapBytes()});
  }
};
