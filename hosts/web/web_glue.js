// What the web host (web_host.cpp) calls in the page. page.js keeps the
// state; these are the calls across. The two waits sleep the program
// (ASYNCIFY) and wake it from the page's event loop.
mergeInto(LibraryManager.library, {
#if USE_PTHREADS
  // With threads, a program woken outside the runtime's own callbacks never
  // ends its runtime at exit, and the workers stay.
  $webWake__deps: ['$callUserCallback'],
  $webWake: function(wakeUp) {
    return function(value) { callUserCallback(function() { wakeUp(value); }); };
  },
#else
  $webWake: function(wakeUp) { return wakeUp; },
#endif
  web_wait_for_event__deps: ['$webWake'],
  web_wait_for_event: function(timeoutMs, forKey) {
    return Asyncify.handleSleep(function(wakeUp) {
      Module.tavrekPage.waitForEvent(timeoutMs, forKey !== 0, webWake(wakeUp));
    });
  },
  web_yield__deps: ['$webWake'],
  web_yield: function() {
    return Asyncify.handleSleep(function(wakeUp) { Module.tavrekPage.yieldNow(webWake(wakeUp)); });
  },
  web_next_key: function(name, nameSize, codePointPtr, modsPtr) {
    var key = Module.tavrekPage.takeKey();
    if (!key) return 0;
    stringToUTF8(key.name, name, nameSize);
    HEAP32[codePointPtr >> 2] = key.codePoint;
    HEAP32[modsPtr >> 2] = key.mods;
    return 1;
  },
  web_present: function(rgba, width, height) {
    Module.tavrekPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  web_steady_phase: function() { return Module.tavrekPage.steadyPhase ? 1 : 0; },
  web_speaker: function(frequencyHz, on, atMs) {
    Module.tavrekPage.speaker(frequencyHz, on !== 0, atMs);
  },
  web_files_changed: function() { Module.tavrekPage.filesChanged(); },
  web_storage_failed: function() { return Module.tavrekPage.storageFailed ? 1 : 0; },
  web_status_message: function(text) { Module.tavrekPage.statusMessage(UTF8ToString(text)); },
  web_exited: function(status) { Module.tavrekPage.exited(status); },
  // The program's own text, a line at a time, for the page's text view (a11y.js).
  web_text_line: function(kind, text) {
    if (Module.tavrekPage.textLine) Module.tavrekPage.textLine(kind, UTF8ToString(text));
  },
});
