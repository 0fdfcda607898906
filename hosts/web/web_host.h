// The web page: the emulated PC's screen in a canvas, the keyboard, the
// speaker through WebAudio and the printer into the page's run folder. The
// page's side is JavaScript (web_glue.js, page.js); nothing of the browser
// leaves hosts/web/.
#ifndef TAVREK_HOSTS_WEB_WEB_HOST_H
#define TAVREK_HOSTS_WEB_WEB_HOST_H

#include <memory>

#include "pc/host.h"

std::unique_ptr<Host> make_web_host();

#endif
