#!/usr/bin/env python3
"""Serves the web page's folder on the loopback address with the headers
the README asks of a server (the strict Content-Security-Policy, and
application/wasm for the module).

    serve_web.py FOLDER PORT [--isolated]

--isolated also sends the two headers that make the page cross-origin
isolated (Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy), which
a page with threads needs."""

import functools
import http.server
import sys

CSP = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = False
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".webmanifest": "application/manifest+json"})

    def end_headers(self):
        self.send_header("Content-Security-Policy", CSP)
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()


def server(folder, port, isolated=False, handler=Handler):
    """A threading server of the folder on 127.0.0.1 (port 0: any free one)."""
    bound = type("Bound", (handler,), {"isolated": isolated})
    return http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                           functools.partial(bound, directory=folder))


def main():
    args = [a for a in sys.argv[1:] if a != "--isolated"]
    if len(args) != 2 or not args[1].isdigit():
        print(__doc__)
        return 2
    with server(args[0], int(args[1]), "--isolated" in sys.argv[1:]) as s:
        try:
            s.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
