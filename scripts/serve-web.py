# SPDX-License-Identifier: MIT
"""Serves the show's web page for a look: make web-serve.

    serve-web.py SITE PORT

Serves SITE on http://127.0.0.1:PORT/ until Ctrl-C (PORT 0: a free port the
system picks, named in the first line); a port in use or not a port number
ends with a message naming WEB_PORT, the setting that moves it.
"""
import errno
import functools
import http.server
import sys


def main(argv):
    site, port_text = argv[1], argv[2]
    try:
        port = int(port_text)
        if not 0 <= port < 65536:
            raise ValueError
    except ValueError:
        print(f"web: WEB_PORT={port_text} is not a port number (1-65535)", file=sys.stderr)
        return 2
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            print(f"web: port {port} is already in use; serve on another with "
                  f"make web-serve WEB_PORT={port + 1 if port < 65535 else 8018}", file=sys.stderr)
        else:
            print(f"web: cannot serve on port {port}: {e.strerror}; "
                  f"choose another with WEB_PORT=", file=sys.stderr)
        return 1
    port = server.server_address[1]
    with server:
        try:
            print(f"web: serving {site} on http://127.0.0.1:{port}/ (Ctrl-C ends)", flush=True)
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
