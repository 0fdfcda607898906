// The run folder in the browser's storage: one IndexedDB database for each
// folder of a server that holds a copy of the page (two copies, two
// folders), with one record a file. A Web Lock of the same name makes one tab
// at a time its writer; the others read it and are told when it changes.
'use strict';

const TavrekFolder = (() => {
  const STORE = 'files';

  // The folder of the page's address: /class1/ and /class1/index.html share one.
  function pageFolder() {
    const path = location.pathname;
    return path.slice(0, path.lastIndexOf('/') + 1) || '/';
  }

  const BLOCKED = 'the browser keeps no site data for this page (blocked in its settings, ' +
                  'or a private window)';
  function failure(error) {
    if (!error) return 'the browser refused without saying why';
    if (error.name === 'QuotaExceededError') return 'the browser\'s storage for this site is full';
    return (error.message || String(error)).replace(/\.+$/, '');
  }

  function request(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(failure(r.error));
    });
  }

  // Resolves with the folder, or rejects with the reason in a user's words.
  async function open() {
    const name = 'tavrek ' + pageFolder();
    let db;
    try {
      const opening = indexedDB.open(name, 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore(STORE, { keyPath: 'name' });
      db = await request(opening);
    } catch (e) {
      console.warn('IndexedDB: ' + e);
      throw BLOCKED;
    }
    const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(name) : null;
    return {
      name,
      // name -> { name, data (Uint8Array), mtime (ms), incomplete (bool) }
      async readAll() {
        const records = await request(db.transaction(STORE).objectStore(STORE).getAll());
        return new Map(records.map(r => [r.name, r]));
      },
      // One transaction: all of it is kept, or none.
      write(puts, deletes) {
        return new Promise((resolve, reject) => {
          let t;
          try {
            t = db.transaction(STORE, 'readwrite');
            const store = t.objectStore(STORE);
            for (const record of puts) store.put(record);
            for (const name of deletes) store.delete(name);
          } catch (e) {
            reject(failure(e));
            return;
          }
          t.oncomplete = () => {
            if (channel) channel.postMessage('changed');
            resolve();
          };
          t.onabort = t.onerror = () => reject(failure(t.error));
        });
      },
      onChange(handler) { if (channel) channel.onmessage = handler; },
    };
  }

  // Calls `run` with the lock held until the promise it returns settles;
  // `ifAvailable` gives up at once (run(null)) when another tab holds it.
  // Without Web Locks (an address that is not https or localhost) there is
  // no other tab to know of.
  // Where site data is blocked, locks are refused too, and there is no
  // shared folder to guard.
  async function withLock(ifAvailable, run) {
    let granted = false;
    try {
      if (navigator.locks) {
        return await navigator.locks.request('tavrek ' + pageFolder(), { ifAvailable }, lock => {
          granted = true;
          return run(lock);
        });
      }
    } catch (e) {
      if (granted) throw e;
    }
    return run({ unchecked: true });
  }

  return { open, withLock, pageFolder };
})();
