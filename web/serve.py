#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Serves the page's folder on this machine, with the two headers the page
needs to run its programs (memory shared with a worker).

    python3 serve.py [PORT] [FOLDER]   (8000 and this script's folder by default;
                                        port 0 takes a free one)
"""
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass


port = int(sys.argv[1]) if len(sys.argv) > 1 else 8000
folder = sys.argv[2] if len(sys.argv) > 2 else os.path.dirname(os.path.abspath(__file__))
server = http.server.ThreadingHTTPServer(
    ("127.0.0.1", port), functools.partial(Handler, directory=folder))
print(f"Serving http://127.0.0.1:{server.server_port}/", flush=True)
server.serve_forever()
