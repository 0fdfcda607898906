// The run folder in the browser's storage: one IndexedDB database for each
// folder of a server that holds a copy of the page (two copies, two
// folders), with one record a file. A Web Lock of the same name makes one tab
// at a time its writer; the others read it and are told when it changes.
// Web Locks need a secure address; elsewhere a lease in the folder's own
// database does their work (withLock).
'use strict';

const TavrekFolder = (() => {
  const STORE = 'files';
  // The lease's record: its key is a number, where every file's is a string
  // (strings sort after numbers).
  const LEASE = 0;
  const RENEW_MS = 2000, STALE_MS = 8000, ANSWER_MS = 1500;
  const TAKEN = 'another tab of this page took its files over';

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
    const lease = makeLease(db, channel);
    return {
      name,
      lease,
      // name -> { name, data (Uint8Array), mtime (ms), incomplete (bool) }
      async readAll() {
        const files = db.transaction(STORE).objectStore(STORE);
        const records = await request(files.getAll(IDBKeyRange.lowerBound('')));
        return new Map(records.map(r => [r.name, r]));
      },
      // One transaction: all of it is kept, or none; none where another
      // tab holds the lease (this one's may have gone stale while it slept).
      write(puts, deletes) {
        return new Promise((resolve, reject) => {
          let t, taken = false;
          try {
            t = db.transaction(STORE, 'readwrite');
            const store = t.objectStore(STORE);
            store.get(LEASE).onsuccess = e => {
              if (!lease.mayWrite(e.target.result)) {
                taken = true;
                t.abort();
                return;
              }
              for (const record of puts) store.put(record);
              for (const name of deletes) store.delete(name);
            };
          } catch (e) {
            reject(failure(e));
            return;
          }
          t.oncomplete = () => {
            if (channel) channel.postMessage('changed');
            resolve();
          };
          t.onabort = t.onerror = () => reject(taken ? TAKEN : failure(t.error));
        });
      },
      onChange(handler) { lease.onChanged = handler; },
    };
  }

  // One writer a folder without Web Locks: the writer's id in the folder's
  // database, renewed while it runs and deleted when it ends or its tab
  // goes. Another tab takes it over only when it is stale and no tab
  // answers on the folder's channel: a tab in the background renews
  // seldom, but it answers.
  function makeLease(db, channel) {
    const me = Date.now().toString(36) + Math.random().toString(36).slice(2);
    let holding = false, heard = false, renewTimer = 0, wakeWaiter = null;
    const lease = {
      onChanged() {},
      mayWrite: held => !held || held.owner === me,
    };
    if (channel) {
      channel.onmessage = e => {
        if (e.data === 'changed') lease.onChanged();
        else if (e.data === 'anyone?' && holding) channel.postMessage('held');
        else if (e.data === 'held') heard = true;
        else if (e.data === 'released' && wakeWaiter) wakeWaiter();
      };
    }
    // One step in one transaction: `next` gives the record to put, null to
    // delete it, undefined to leave it. Resolves with whether it changed.
    function step(next) {
      return new Promise((resolve, reject) => {
        const t = db.transaction(STORE, 'readwrite'), store = t.objectStore(STORE);
        let changed = false;
        store.get(LEASE).onsuccess = e => {
          const record = next(e.target.result);
          if (record === undefined) return;
          changed = true;
          if (record) store.put(record);
          else store.delete(LEASE);
        };
        t.oncomplete = () => resolve(changed);
        t.onabort = t.onerror = () => reject(failure(t.error));
      });
    }
    const mine = () => ({ name: LEASE, owner: me, renewed: Date.now() });
    async function take() {
      let seen;
      if (await step(held => { seen = held; return lease.mayWrite(held) ? mine() : undefined; })) {
        return true;
      }
      if (Date.now() - seen.renewed < STALE_MS) return false;
      if (channel) {
        heard = false;
        channel.postMessage('anyone?');
        await new Promise(resolve => setTimeout(resolve, ANSWER_MS));
        if (heard) return false;
      }
      return step(held => !held || held.owner === me ||
                          (held.owner === seen.owner && held.renewed === seen.renewed)
                          ? mine() : undefined);
    }
    function release() {
      if (!holding) return;
      holding = false;
      clearInterval(renewTimer);
      step(held => held && held.owner === me ? null : undefined)
        .then(() => { if (channel) channel.postMessage('released'); }, () => {});
    }
    // A page kept by the browser for going back has given its lease up.
    let gaveUp = false;
    addEventListener('pagehide', () => { gaveUp = holding; release(); });
    addEventListener('pageshow', e => { if (e.persisted && gaveUp) location.reload(); });

    // As navigator.locks.request; rejects when the folder's database refuses.
    lease.request = async (ifAvailable, run) => {
      while (!await take()) {
        if (ifAvailable) return run(null);
        await new Promise(resolve => {
          wakeWaiter = resolve;
          setTimeout(resolve, RENEW_MS);
        });
        wakeWaiter = null;
      }
      holding = true;
      renewTimer = setInterval(() => {
        step(held => held && held.owner === me ? mine() : undefined).then(kept => {
          if (!kept) release();
        }, () => {});
      }, RENEW_MS);
      try {
        return await run({});
      } finally {
        release();
      }
    };
    return lease;
  }

  // Calls `run` with the folder's lock held until the promise it returns
  // settles; `ifAvailable` gives up at once (run(null)) when another tab
  // holds it. Without Web Locks (an address that is not https or
  // localhost) the folder's lease is the lock. Where site data is blocked,
  // both are refused, and there is no shared folder to guard
  // (run({ unguarded: false })); where only the lease is refused, the run
  // goes on unguarded (run({ unguarded: true })).
  async function withLock(folder, ifAvailable, run) {
    let granted = false;
    const granting = lock => {
      granted = true;
      return run(lock);
    };
    try {
      if (navigator.locks) {
        return await navigator.locks.request('tavrek ' + pageFolder(), { ifAvailable }, granting);
      }
      if (folder) return await folder.lease.request(ifAvailable, granting);
    } catch (e) {
      if (granted) throw e;
      console.warn('no lock on the folder: ' + e);
    }
    return run({ unguarded: Boolean(folder) });
  }

  return { open, withLock, pageFolder };
})();
