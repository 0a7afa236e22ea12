# SPDX-License-Identifier: MIT
"""make web-serve's server (scripts/serve-web.py): it serves the site, and a
port it cannot have ends with a message naming WEB_PORT, not a traceback.

    serve_test.py BUILD_DIR TEST_NAME
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.request

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "serve-web.py")


def serve(site, port):
    return subprocess.Popen([sys.executable, SERVE, site, str(port)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


class WebServe(unittest.TestCase):
    def setUp(self):
        self.site = tempfile.mkdtemp(prefix="vzdemo-serve-")
        self.addCleanup(shutil.rmtree, self.site)
        with open(os.path.join(self.site, "index.html"), "w") as f:
            f.write("<p>the page</p>\n")

    def test_serves_the_site_until_interrupted(self):
        p = serve(self.site, 0)   # a free port, named in the first line
        try:
            line = p.stdout.readline()   # said once it listens
            m = re.fullmatch(r"web: serving (.*) on http://127\.0\.0\.1:(\d+)/ \(Ctrl-C ends\)\n", line)
            self.assertTrue(m, line)
            self.assertEqual(m.group(1), self.site)
            port = int(m.group(2))
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/index.html", timeout=60) as r:
                self.assertEqual(r.read(), b"<p>the page</p>\n")
        finally:
            p.send_signal(signal.SIGINT)
            _, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, err)
        self.assertNotIn("Traceback", err)

    def test_a_port_it_cannot_have_names_web_port(self):
        with socket.socket() as held:
            held.bind(("127.0.0.1", 0))
            held.listen()
            port = held.getsockname()[1]
            cases = [(str(port), 1, f"web: port {port} is already in use; serve on another with "
                                    f"make web-serve WEB_PORT={port + 1}\n"),
                     ("http", 2, "web: WEB_PORT=http is not a port number (1-65535)\n"),
                     ("70000", 2, "web: WEB_PORT=70000 is not a port number (1-65535)\n")]
            for given, status, message in cases:
                with self.subTest(port=given):
                    p = serve(self.site, given)
                    out, err = p.communicate(timeout=60)
                    self.assertEqual((p.returncode, out, err), (status, "", message))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
